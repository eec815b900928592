#include "CameraAutomation/EventSpeechOutput.h"
#include "CameraAutomation/TextToSpeechSynthesizer.h"

#include "FakeActionSupport.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextToSpeech>

#include <gtest/gtest.h>

#include <csignal>
#include <signal.h>
#include <cstdlib>

using namespace orlentis;

namespace {

// A PulseAudio server of the test process's own with a null sink as the default output; its
// monitor is what the speakers would have played. Started once and kept until the process
// exits: Qt's audio client stays bound to the first server it reached, so a second server in
// the same process would go unheard. It also leaves by itself 10 s after its last client.
class NullSinkAudio {
public:
    static NullSinkAudio& shared()
    {
        static NullSinkAudio* audio = new NullSinkAudio; // lives as long as the process
        return *audio;
    }

    bool ready() const { return m_ready; }

    // Records the sink's monitor as signed 16-bit mono at 48 kHz. With a client reading at
    // 20 ms, the null sink plays in small blocks instead of 2 s ones.
    void startRecording(QProcess& recorder, const QString& path) const
    {
        recorder.setProcessEnvironment(m_env);
        recorder.setStandardOutputFile(path);
        recorder.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("testsink.monitor"), QStringLiteral("--format=s16le"),
                                                 QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                                                 QStringLiteral("--latency-msec=20")});
        ASSERT_TRUE(recorder.waitForStarted());
        // Live once the first bytes arrive.
        ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(path).size() > 0; }, 10000));
    }
    static QByteArray stopRecording(QProcess& recorder, const QString& path)
    {
        recorder.terminate();
        if (!recorder.waitForFinished(10000)) {
            recorder.kill();
            recorder.waitForFinished();
        }
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    NullSinkAudio()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            return;
        m_runtime = QDir::tempPath() + QStringLiteral("/orlentis-pulse-") + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(m_runtime + QStringLiteral("/pulse"));
        const QString socket = m_runtime + QStringLiteral("/pulse/native");
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        m_env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        QProcess server;
        server.setProcessEnvironment(m_env);
        server.setProgram(QStringLiteral("pulseaudio"));
        server.setArguments({QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=10"),
                             QStringLiteral("--log-level=error"), QStringLiteral("-L"),
                             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket, QStringLiteral("-L"),
                             QStringLiteral("module-null-sink sink_name=testsink rate=48000 channels=2")});
        server.setStandardOutputFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!server.startDetached(&pid))
            return;
        s_serverPid = pid_t(pid);
        std::atexit([] {
            if (s_serverPid > 0)
                ::kill(s_serverPid, SIGTERM);
        });
        m_ready = test::waitUntil([&] { return run({QStringLiteral("info")}); }, 15000)
                  && run({QStringLiteral("set-default-sink"), QStringLiteral("testsink")});
        // This process's audio (Qt's PulseAudio client) goes to this server.
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toUtf8());
    }

    bool run(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(QStringLiteral("pactl"), arguments);
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    static inline pid_t s_serverPid = 0;
    QString m_runtime;
    QProcessEnvironment m_env;
    bool m_ready = false;
};

} // namespace

TEST(TextToSpeechSynthesizer, AnAnnouncementIsHeardOnTheDefaultOutput)
{
    NullSinkAudio& audio = NullSinkAudio::shared();
    if (!audio.ready())
        GTEST_SKIP() << "PulseAudio is not available";
    ASSERT_TRUE(QTextToSpeech::availableEngines().contains(QStringLiteral("flite")));
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("monitor.raw"));
    QProcess recorder;
    audio.startRecording(recorder, recording);

    test::FakeAudio session; // the lease is bookkeeping only; the sound goes to the null sink
    EventSpeechOutput output({}, session.coordinator);
    std::optional<EventSpeechOutput::Outcome> outcome;
    output.speak(QStringLiteral("Someone is at Porch."), QString(), 1.0, {}, [&](EventSpeechOutput::Outcome result) { outcome = result; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 60000));
    EXPECT_TRUE(*outcome) << outcome->error().message().toStdString();
    EXPECT_FALSE(output.holdsLease());
    test::waitUntil([] { return false; }, 500); // the sink's last blocks
    const QByteArray recorded = NullSinkAudio::stopRecording(recorder, recording);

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
    for (const QString& unknown : {QStringLiteral("flite:en_US:nobody"), QStringLiteral("other:en_US:") + voices.first().name(),
                                  QStringLiteral("com.apple.voice.compact.en-US.Samantha"), QString()})
        EXPECT_FALSE(synthesizer.hasVoice(unknown)) << unknown.toStdString();
}
