#include "AttachedCameras/AttachedAudioConverter.h"
#include "MultimediaModule/MultimediaModule.h"

#include "Support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <mutex>

using namespace orlentis;
using orlentis::test::waitUntil;

namespace {

// A private PulseAudio server with a null sink whose monitor is remapped into a microphone, as a
// desktop without a sound card has it. Stopped by its process id.
class TestSoundServer {
public:
    bool start()
    {
        m_folder = orlentis::test::temporaryHome() + QStringLiteral("/pulse");
        if (!QDir().mkpath(m_folder))
            return false;
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_socket = m_folder + QStringLiteral("/native");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder);
        m_server.setProcessEnvironment(environment);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket,
                        QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=testsink rate=48000 channels=2"),
                        QStringLiteral("-L"), QStringLiteral("module-remap-source master=testsink.monitor source_name=testmic")});
        if (!m_server.waitForStarted())
            return false;
        if (!waitUntil([this] { return pactl({QStringLiteral("info")}); }, 10'000))
            return false;
        return pactl({QStringLiteral("set-default-source"), QStringLiteral("testmic")});
    }
    ~TestSoundServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    QString serverAddress() const { return QStringLiteral("unix:") + m_socket; }

private:
    bool pactl(QStringList arguments)
    {
        arguments.prepend(serverAddress());
        arguments.prepend(QStringLiteral("-s"));
        QProcess process;
        process.start(QStringLiteral("pactl"), arguments);
        return process.waitForFinished(5'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QString m_folder;
    QString m_socket;
    QProcess m_server;
};

} // namespace

// The default microphone of a real sound server delivers samples that convert to 16-bit PCM, and
// nothing arrives once it is stopped.
TEST(QtMicrophone, CapturesTheSoundServersDefaultInput)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        GTEST_SKIP() << "PulseAudio is not installed";
    TestSoundServer server;
    ASSERT_TRUE(server.start());
    // Qt connects to the sound server once per process, at its first use; no other test here uses it.
    qputenv("PULSE_SERVER", server.serverAddress().toUtf8());

    // Through the multimedia module, opened from beside the executables as the application opens it.
    const MultimediaModule* module = MultimediaModule::shared();
    ASSERT_TRUE(module);
    auto microphone = module->defaultMicrophone();
    ASSERT_TRUE(microphone);
    std::mutex mutex;
    std::vector<AttachedAudioSample> samples;
    ASSERT_TRUE(microphone->start([&](AttachedAudioSample sample) {
        std::lock_guard lock(mutex);
        samples.push_back(std::move(sample));
    }));
    EXPECT_FALSE(microphone->start([](AttachedAudioSample) {})) << "one capture at a time";
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return samples.size() >= 3;
    }, 20'000));
    microphone->stop();
    std::size_t delivered;
    {
        std::lock_guard lock(mutex);
        delivered = samples.size();
    }
    waitUntil([] { return false; }, 100);
    std::lock_guard lock(mutex);
    EXPECT_EQ(samples.size(), delivered);
    for (const AttachedAudioSample& sample : samples) {
        EXPECT_GT(sample.sampleRate, 0);
        EXPECT_GT(sample.channels, 0);
        const auto frame = AttachedAudioConverter().convert(sample, {});
        ASSERT_TRUE(frame) << frame.error().errorDescription().toStdString();
        EXPECT_EQ(frame->format.bitsPerChannel, 16);
        EXPECT_LE(frame->format.channels, 2);
    }
    qunsetenv("PULSE_SERVER");
}
