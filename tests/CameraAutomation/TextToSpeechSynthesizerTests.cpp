#include "CameraAutomation/EventSpeechOutput.h"
#include "CameraAutomation/TextToSpeechSynthesizer.h"

#include "FakeActionSupport.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextToSpeech>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using namespace orlentis;

namespace {

// A PulseAudio server of the test's own with a null sink as the default output; its monitor is
// what the speakers would have played.
class NullSinkAudio {
public:
    NullSinkAudio()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            return;
        const QString runtime = m_dir.path();
        QDir(runtime).mkpath(QStringLiteral("pulse"));
        m_socket = runtime + QStringLiteral("/pulse/native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_socket);
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--log-level=error"), QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket, QStringLiteral("-L"),
                        QStringLiteral("module-null-sink sink_name=testsink rate=48000 channels=2")});
        if (!m_server.waitForStarted())
            return;
        m_env = env;
        m_ready = test::waitUntil([&] { return run(QStringLiteral("pactl"), {QStringLiteral("info")}); }, 15000)
                  && run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("testsink")});
        // This process's audio (Qt's PulseAudio client) goes to this server.
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_socket).toUtf8());
    }
    ~NullSinkAudio()
    {
        stopRecording();
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000)) {
                m_server.kill();
                m_server.waitForFinished();
            }
        }
        qunsetenv("PULSE_SERVER");
    }

    bool ready() const { return m_ready; }

    // Records the sink's monitor as signed 16-bit mono at 48 kHz. With a client reading at
    // 20 ms, the null sink plays in small blocks instead of 2 s ones.
    void startRecording()
    {
        m_recordingPath = m_dir.filePath(QStringLiteral("monitor.raw"));
        m_recorder.setProcessEnvironment(m_env);
        m_recorder.setStandardOutputFile(m_recordingPath);
        m_recorder.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("testsink.monitor"), QStringLiteral("--format=s16le"),
                                                   QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                                                   QStringLiteral("--latency-msec=20")});
        ASSERT_TRUE(m_recorder.waitForStarted());
        // Live once the first bytes arrive.
        ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(m_recordingPath).size() > 0; }, 10000));
    }
    QByteArray stopRecording()
    {
        if (m_recorder.state() == QProcess::NotRunning)
            return {};
        m_recorder.terminate();
        if (!m_recorder.waitForFinished(10000)) {
            m_recorder.kill();
            m_recorder.waitForFinished();
        }
        QFile file(m_recordingPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(program, arguments);
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_recordingPath;
    QProcessEnvironment m_env;
    QProcess m_server;
    QProcess m_recorder;
    bool m_ready = false;
};

} // namespace

TEST(TextToSpeechSynthesizer, AnAnnouncementIsHeardOnTheDefaultOutput)
{
    NullSinkAudio audio;
    if (!audio.ready())
        GTEST_SKIP() << "PulseAudio is not available";
    ASSERT_TRUE(QTextToSpeech::availableEngines().contains(QStringLiteral("flite")));
    audio.startRecording();

    test::FakeAudio session; // the lease is bookkeeping only; the sound goes to the null sink
    EventSpeechOutput output({}, session.coordinator);
    std::optional<EventSpeechOutput::Outcome> outcome;
    output.speak(QStringLiteral("Someone is at Porch."), QString(), 1.0, {}, [&](EventSpeechOutput::Outcome result) { outcome = result; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 60000));
    EXPECT_TRUE(*outcome) << outcome->error().message().toStdString();
    EXPECT_FALSE(output.holdsLease());
    test::waitUntil([] { return false; }, 500); // the sink's last blocks
    const QByteArray recorded = audio.stopRecording();

    // Voiced samples: a silent recording has none above a quiet floor.
    const auto* samples = reinterpret_cast<const qint16*>(recorded.constData());
    const qsizetype count = recorded.size() / 2;
    qsizetype loud = 0;
    int peak = 0;
    for (qsizetype i = 0; i < count; ++i) {
        peak = std::max(peak, std::abs(int(samples[i])));
        if (std::abs(int(samples[i])) > 1000)
            ++loud;
    }
    EXPECT_GT(peak, 3000) << "loud samples: " << loud << " of " << count;
    EXPECT_GT(loud, 4'800) << "at least 0.1 s of voiced sound";
}

TEST(TextToSpeechSynthesizer, LooksVoicesUpByIdentifier)
{
    TextToSpeechSynthesizer synthesizer;
    QTextToSpeech engine(QStringLiteral("flite"));
    const QList<QVoice> voices = engine.availableVoices();
    ASSERT_FALSE(voices.isEmpty());
    const QString known = TextToSpeechSynthesizer::voiceIdentifier(QStringLiteral("flite"), voices.first());
    EXPECT_TRUE(known.startsWith(QStringLiteral("flite:"))) << known.toStdString();
    EXPECT_TRUE(synthesizer.hasVoice(known)) << known.toStdString();
    for (const QString unknown : {QStringLiteral("flite:en_US:nobody"), QStringLiteral("other:en_US:") + voices.first().name(),
                                  QStringLiteral("com.apple.voice.compact.en-US.Samantha"), QString()})
        EXPECT_FALSE(synthesizer.hasVoice(unknown)) << unknown.toStdString();
}
