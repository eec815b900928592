#pragma once

#include "Support/TestEnvironment.h"

#include <QProcess>
#include <QStringList>

#include <cstdint>

namespace orlentis::test {

// The local GStreamer test camera on 127.0.0.1 (a free port), with the requests it saw.
class TestCamera {
public:
    explicit TestCamera(const QStringList& arguments = {QStringLiteral("--audio"), QStringLiteral("none")})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's interpreter: another python3 on the PATH may lack the GStreamer bindings.
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/Support/rtsp_test_camera.py"),
                                    QStringLiteral("--port"), QStringLiteral("0")}
                            + arguments);
        // GStreamer's start can take long on a busy machine.
        waitUntil([this] {
            read();
            return m_port != 0 || m_process.state() == QProcess::NotRunning;
        }, 60000);
    }
    ~TestCamera()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    std::uint16_t port() const { return m_port; }
    QString url() const { return QStringLiteral("rtsp://127.0.0.1:%1/stream").arg(m_port); }
    int count(const QByteArray& request)
    {
        read();
        return int(m_output.count("request " + request + "\n"));
    }
    // A command of a camera started with --commands ("away", "back"); true once it was carried out.
    bool command(const QByteArray& command)
    {
        const QByteArray done = "done " + command + "\n";
        const auto before = m_output.count(done);
        m_process.write(command + "\n");
        return waitUntil([&] {
            read();
            return m_output.count(done) > before;
        }, 10000);
    }

private:
    void read()
    {
        m_output += m_process.readAllStandardOutput();
        if (m_port == 0) {
            for (const QByteArray& line : m_output.split('\n')) {
                if (line.startsWith("ready "))
                    m_port = std::uint16_t(line.mid(6).trimmed().toUInt());
            }
        }
    }

    QProcess m_process;
    QByteArray m_output;
    std::uint16_t m_port = 0;
};

} // namespace orlentis::test
