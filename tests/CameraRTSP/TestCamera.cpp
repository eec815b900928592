#include "TestCamera.h"

#include "Support/TestEnvironment.h"

namespace orlentis::test {

TestCamera::TestCamera(const QStringList& arguments, const QString& script)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter: another python3 on the PATH may lack the GStreamer bindings.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/Support/") + script, QStringLiteral("--port"),
                                QStringLiteral("0")}
                        + arguments);
    waitUntil([this] {
        m_output += m_process.readAllStandardOutput();
        for (const QByteArray& line : m_output.split('\n')) {
            if (line.startsWith("ready "))
                m_port = static_cast<std::uint16_t>(line.mid(6).trimmed().toUInt());
        }
        return m_port != 0 || m_process.state() == QProcess::NotRunning;
    }, 20000);
}

TestCamera::~TestCamera()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString TestCamera::url(const QString& path) const
{
    return QStringLiteral("rtsp://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QStringList TestCamera::output()
{
    m_output += m_process.readAllStandardOutput();
    QStringList lines;
    for (const QByteArray& line : m_output.split('\n')) {
        if (!line.trimmed().isEmpty())
            lines << QString::fromUtf8(line.trimmed());
    }
    return lines;
}

bool TestCamera::command(const QByteArray& command)
{
    const QString done = QStringLiteral("done ") + QString::fromUtf8(command);
    const auto before = output().count(done);
    m_process.write(command + '\n');
    return waitUntil([&] { return output().count(done) > before; }, 10000);
}

} // namespace orlentis::test
