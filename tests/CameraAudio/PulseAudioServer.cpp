#include "PulseAudioServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace orlentis::test {

PulseAudioServer::~PulseAudioServer()
{
    stop();
}

QString PulseAudioServer::start()
{
    if (!m_folder.isValid())
        return QStringLiteral("no temporary folder");
    const QString runtime = m_folder.path() + QStringLiteral("/xdg");
    QDir().mkpath(runtime + QStringLiteral("/pulse"));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = runtime + QStringLiteral("/pulse/native");

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_environment.insert(QStringLiteral("HOME"), m_folder.path());
    m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    // This process's Qt Multimedia connects to the same daemon.
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toUtf8());

    // `timeout` bounds the daemon's life even if this test process dies without cleaning up.
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(m_environment);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->setStandardErrorFile(m_folder.path() + QStringLiteral("/pulseaudio.log"));
    m_daemon->start(QStringLiteral("timeout"),
                    {QStringLiteral("300"), QStringLiteral("pulseaudio"), QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-L"),
                     QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket, QStringLiteral("-L"),
                     QStringLiteral("module-null-sink sink_name=testsink rate=48000 channels=2")});
    if (!m_daemon->waitForStarted(5000))
        return QStringLiteral("pulseaudio did not start");

    bool ready = false;
    const QDeadlineTimer deadline(10000);
    while (!ready && !deadline.hasExpired()) {
        ready = run(QStringLiteral("pactl"), {QStringLiteral("info")}, 2000);
        if (!ready)
            QThread::msleep(100);
    }
    if (!ready)
        return QStringLiteral("pulseaudio did not answer");
    if (!run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("testsink")}))
        return QStringLiteral("cannot select the null sink");

    // Without a reader the null sink runs in 2-second blocks; a reader keeps it at 20 ms.
    m_keepAlive = std::make_unique<QProcess>();
    m_keepAlive->setProcessEnvironment(m_environment);
    m_keepAlive->setStandardOutputFile(QProcess::nullDevice());
    m_keepAlive->start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("testsink.monitor"),
                                                 QStringLiteral("--latency-msec=20")});
    if (!m_keepAlive->waitForStarted(5000))
        return QStringLiteral("parec did not start");

    // Wait until the monitor delivers data: the sink is live.
    QProcess probe;
    probe.setProcessEnvironment(m_environment);
    probe.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("testsink.monitor"), QStringLiteral("--latency-msec=20")});
    bool live = probe.waitForStarted(5000);
    while (live && probe.bytesAvailable() < 4)
        live = probe.waitForReadyRead(5000);
    stopProcess(probe);
    return live ? QString() : QStringLiteral("the null sink's monitor stays silent");
}

void PulseAudioServer::stop()
{
    if (m_keepAlive)
        stopProcess(*m_keepAlive);
    if (m_daemon)
        stopProcess(*m_daemon);
    m_keepAlive.reset();
    m_daemon.reset();
}

std::unique_ptr<QProcess> PulseAudioServer::startRecording(const QString& path)
{
    auto recorder = std::make_unique<QProcess>();
    recorder->setProcessEnvironment(m_environment);
    recorder->setStandardOutputFile(path);
    recorder->start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("testsink.monitor"),
                                              QStringLiteral("--latency-msec=20"), QStringLiteral("--format=s16le"),
                                              QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                                              QStringLiteral("--raw")});
    recorder->waitForStarted(5000);
    return recorder;
}

void PulseAudioServer::stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool PulseAudioServer::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        stopProcess(process);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace orlentis::test
