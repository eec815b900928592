#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace orlentis::test {

// A private PulseAudio daemon with a 48 kHz stereo null sink "testsink", started and stopped by
// the test (by its own process handle, never by name). Points this process at it, so Qt
// Multimedia plays into the null sink; its monitor source records what was played.
class PulseAudioServer {
public:
    PulseAudioServer() = default;
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // Empty on success, else what went wrong.
    QString start();
    void stop();

    // Records the sink's monitor as raw signed 16-bit mono at 48 kHz into `path`.
    std::unique_ptr<QProcess> startRecording(const QString& path);
    static void stopProcess(QProcess& process);

private:
    bool run(const QString& program, const QStringList& arguments, int timeoutMs = 5000);

    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_keepAlive;
};

} // namespace orlentis::test
