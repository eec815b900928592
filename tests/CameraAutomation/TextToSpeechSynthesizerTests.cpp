#include "CameraAutomation/EventSpeechOutput.h"
#include "CameraAutomation/SpeechProcessSynthesizer.h"
#include "CameraAutomation/SpeechVoiceList.h"
#include "CameraAutomation/TextToSpeechSynthesizer.h"

#include "FakeActionSupport.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextToSpeech>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <signal.h>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace orlentis;

namespace {

// A PulseAudio server of the test process's own with a null sink as the default output; its
// monitor is what the speakers would have played. Speech plays in child processes, which reach
// the server that PULSE_SERVER names when they start (use()). The shared one is kept until the
// process exits; every server also leaves by itself 10 s after its last client, and then the
// shared one is started afresh.
class NullSinkAudio {
public:
    static NullSinkAudio& shared()
    {
        static int started = 0;
        static NullSinkAudio* audio = nullptr; // lives as long as the process
        if (!audio || (audio->ready() && !audio->run({QStringLiteral("info")}))) {
            delete audio;
            audio = new NullSinkAudio(QStringLiteral("shared-") + QString::number(++started));
        }
        return *audio;
    }

    explicit NullSinkAudio(const QString& name)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            return;
        m_runtime = QDir::tempPath() + QStringLiteral("/orlentis-pulse-") + QString::number(QCoreApplication::applicationPid())
                    + u'-' + name;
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
        m_pid = pid_t(pid);
        servers().push_back(m_pid);
        static const bool cleanupInstalled = [] {
            std::atexit([] {
                for (pid_t server : servers())
                    ::kill(server, SIGTERM);
            });
            return true;
        }();
        Q_UNUSED(cleanupInstalled);
        m_ready = test::waitUntil([&] { return run({QStringLiteral("info")}); }, 15000)
                  && run({QStringLiteral("set-default-sink"), QStringLiteral("testsink")});
        use();
    }
    ~NullSinkAudio()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }

    bool ready() const { return m_ready; }
    // Speech started from now on goes to this server.
    void use() const { qputenv("PULSE_SERVER", m_env.value(QStringLiteral("PULSE_SERVER")).toUtf8()); }
    // The sound server goes away at once, as a crashed or restarted one does.
    void kill()
    {
        if (m_pid > 0)
            ::kill(std::exchange(m_pid, 0), SIGKILL);
    }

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
    static std::vector<pid_t>& servers()
    {
        static std::vector<pid_t> started;
        return started;
    }

    bool run(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(QStringLiteral("pactl"), arguments);
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    pid_t m_pid = 0;
    QString m_runtime;
    QProcessEnvironment m_env;
    bool m_ready = false;
};

// The loudest sample of a recording and how many samples stand above a quiet floor.
std::pair<int, qsizetype> loudness(const QByteArray& recorded)
{
    const auto* samples = reinterpret_cast<const qint16*>(recorded.constData());
    const qsizetype count = recorded.size() / 2;
    qsizetype loud = 0;
    int peak = 0;
    for (qsizetype i = 0; i < count; ++i) {
        peak = std::max(peak, std::abs(int(samples[i])));
        if (std::abs(int(samples[i])) > 1000)
            ++loud;
    }
    return {peak, loud};
}

qsizetype loudSamplesIn(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? loudness(file.readAll()).second : 0;
}

// Why a client of the speech service cannot run in this build, or null where it can. Under
// ThreadSanitizer the service's client library reads a voice list with string scans the
// sanitizer checks to the list's end (more than a quarter of an hour for espeak-ng's 13,000
// voices, in this process or in the speech helper), and closing the client cancels its reader
// thread inside a call the sanitizer intercepts, for which the sanitizer ends the process.
constexpr const char* kServiceClientCannotRun =
#if defined(__SANITIZE_THREAD__)
    "ThreadSanitizer ends a process whose speech service client closes, and checks its voice list's reading for minutes";
#else
    nullptr;
#endif

// Where speech finds the desktop's speech service: a runtime folder of the test's own, in which
// the service's client library starts the service on demand, as on a desktop where none runs yet;
// or a user configuration that refuses that start, as where no service runs. Stops the service
// started there, with its synthesizers, when it goes. The folder is one for the whole process, as
// a session's is: the client library reads it once per process.
class SpeechService {
public:
    // startsOnDemandWithOneVoice: the service started on demand reads a user configuration with
    // one synthesizer of one voice, silent (ALSA's null device), for cases that need the service
    // but not espeak-ng's 13,000 voices: reading those takes a client seconds, and more than a
    // quarter of an hour under ThreadSanitizer, whose check of every string scan reads the
    // listing to its end. The voice speaks the language of this process's locale, the one Qt's
    // engine picks first.
    enum class Availability { startsOnDemand, startsOnDemandWithOneVoice, refused };

    explicit SpeechService(Availability availability)
        : m_previousRuntime(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", runtime().toUtf8());
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/speech-dispatcher");
        const auto write = [&](const QString& name, const QByteArray& text) {
            QDir().mkpath(QFileInfo(folder + u'/' + name).path());
            QFile config(folder + u'/' + name);
            EXPECT_TRUE(config.open(QIODevice::WriteOnly) && config.write(text) == text.size()) << name.toStdString();
        };
        if (availability == Availability::refused)
            write(QStringLiteral("speechd.conf"), "DisableAutoSpawn\n");
        if (availability == Availability::startsOnDemandWithOneVoice) {
            write(QStringLiteral("speechd.conf"), "AddModule \"plain\" \"sd_generic\" \"plain.conf\"\n"
                                                  "DefaultModule plain\n"
                                                  "AudioOutputMethod \"alsa\"\n"
                                                  "AudioALSADevice \"null\"\n");
            write(QStringLiteral("modules/plain.conf"), "GenericExecuteSynth \"true\"\n"
                                                        "AddVoice \"" + QLocale().name().toUtf8() + "\" \"MALE1\" \"Plain\"\n");
        }
    }
    ~SpeechService()
    {
        // The server first: its synthesizers leave with it. One whose synthesizer hangs may hang
        // on its way out too.
        for (pid_t process : processes(QStringLiteral("/speech-dispatcher ")))
            ::kill(process, SIGTERM);
        if (!test::waitUntil([&] { return processes(QStringLiteral("speech-dispatcher")).empty(); }, 3000))
            for (pid_t process : processes(QStringLiteral("speech-dispatcher")))
                ::kill(process, SIGKILL);
        if (m_previousRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
    }

    // The running processes of the service started here whose command line holds `part`: the
    // server is "/usr/bin/speech-dispatcher ...", its synthesizers ".../sd_espeak-ng ...".
    static std::vector<pid_t> processes(const QString& part)
    {
        std::vector<pid_t> found;
        const QByteArray ours = "XDG_RUNTIME_DIR=" + runtime().toUtf8();
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t process = pid_t(entry.toInt(&number));
            QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (!number || !running(process) || !environment.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
                continue;
            if (environment.readAll().split('\0').contains(ours)
                && QString::fromUtf8(cmdline.readAll().replace('\0', ' ')).contains(part))
                found.push_back(process);
        }
        return found;
    }

private:
    static QString runtime()
    {
        static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/orlentis-speech-XXXXXX")); // 0700
        return folder.path();
    }
    // Whether `process` lives; a zombie nobody reaps is gone.
    static bool running(pid_t process)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray fields = stat.readAll();
        return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
    }

    QByteArray m_previousRuntime;
};

// The null sink's monitor, recorded to a file from construction to stop().
struct Listening {
    explicit Listening(NullSinkAudio& audio) { audio.startRecording(recorder, path); }
    QByteArray stop() { return NullSinkAudio::stopRecording(recorder, path); }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitor.raw"));
    QProcess recorder;
};

// Speaks one announcement through a fresh speech output while the null sink's monitor records.
struct Heard {
    std::optional<EventSpeechOutput::Outcome> outcome;
    QByteArray recorded;
    bool serviceRan = false; // when the announcement ended
};
Heard speakAndRecord(NullSinkAudio& audio, const QString& text, const QString& voice)
{
    Heard heard;
    Listening listening(audio);
    test::FakeAudio session; // the lease is bookkeeping only; the sound goes to the null sink
    EventSpeechOutput output({}, session.coordinator);
    output.speak(text, voice, 1.0, {}, [&](EventSpeechOutput::Outcome result) { heard.outcome = result; });
    test::waitUntil([&] { return heard.outcome.has_value(); }, 90000);
    heard.serviceRan = !SpeechService::processes(QStringLiteral("/speech-dispatcher ")).empty();
    test::waitUntil([] { return false; }, 500); // the sink's last blocks
    heard.recorded = listening.stop();
    return heard;
}

// The helper's answer for one voice, awaited: it lists the voices in a child process.
bool helperHasVoice(SpeechProcessSynthesizer& helper, const QString& identifier)
{
    std::optional<bool> found;
    helper.findVoice(identifier, [&](EventSpeechSynthesizer::VoiceLookup lookup) {
        EXPECT_NE(lookup, EventSpeechSynthesizer::VoiceLookup::unlisted) << identifier.toStdString();
        found = lookup == EventSpeechSynthesizer::VoiceLookup::found;
    });
    EXPECT_TRUE(test::waitUntil([&] { return found.has_value(); }, 60000)) << identifier.toStdString();
    return found.value_or(false);
}

// Voiced samples: a silent recording has none above a quiet floor.
void expectVoiced(const QByteArray& recorded)
{
    const auto [peak, loud] = loudness(recorded);
    EXPECT_GT(peak, 3000) << "loud samples: " << loud << " of " << recorded.size() / 2;
    EXPECT_GT(loud, 4'800) << "at least 0.1 s of voiced sound";
}

} // namespace

TEST(TextToSpeechSynthesizer, SpeaksThroughTheSpeechServiceAndFliteOnlyWhereNoneRuns)
{
    if (kServiceClientCannotRun)
        GTEST_SKIP() << kServiceClientCannotRun;
    for (const auto& [availability, engine] : {std::pair{SpeechService::Availability::startsOnDemandWithOneVoice, "speechd"},
                                               std::pair{SpeechService::Availability::refused, "flite"}}) {
        SpeechService service(availability);
        EXPECT_EQ(TextToSpeechSynthesizer().engineName().toStdString(), engine);
    }
}

TEST(TextToSpeechSynthesizer, ANamedVoiceAndTheDefaultVoiceAreHeardSayingAccentsAndCJK)
{
    if (kServiceClientCannotRun)
        GTEST_SKIP() << kServiceClientCannotRun;
    NullSinkAudio& audio = NullSinkAudio::shared();
    if (!audio.ready())
        GTEST_SKIP() << "PulseAudio is not available";
    audio.use();
    SpeechService service(SpeechService::Availability::startsOnDemand);
    const QString french = QStringLiteral("speechd:fr_FR:French (France)");
    SpeechProcessSynthesizer helper;
    ASSERT_TRUE(helperHasVoice(helper, french));
    for (const QString& voice : {french, QString()}) {
        const Heard heard = speakAndRecord(audio, QStringLiteral("Entrée, 東京"), voice);
        ASSERT_TRUE(heard.outcome.has_value()) << voice.toStdString();
        EXPECT_TRUE(*heard.outcome) << voice.toStdString() << ": " << heard.outcome->error().message().toStdString();
        expectVoiced(heard.recorded);
        EXPECT_TRUE(heard.serviceRan) << "the speech service spoke";
    }
}

TEST(TextToSpeechSynthesizer, AStoppedAnnouncementFallsSilent)
{
    if (kServiceClientCannotRun)
        GTEST_SKIP() << kServiceClientCannotRun;
    NullSinkAudio& audio = NullSinkAudio::shared();
    if (!audio.ready())
        GTEST_SKIP() << "PulseAudio is not available";
    audio.use();
    SpeechService service(SpeechService::Availability::startsOnDemand);
    Listening listening(audio);
    test::FakeAudio session;
    EventSpeechOutput output({}, session.coordinator);
    std::stop_source stop;
    std::optional<EventSpeechOutput::Outcome> outcome;
    output.speak(QStringLiteral("Motion at the loading dock. ").repeated(6), QString(), 1.0, stop.get_token(),
                 [&](EventSpeechOutput::Outcome result) { outcome = result; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value() || loudSamplesIn(listening.path) > 4'800; }, 60000)) << "it is heard";
    ASSERT_FALSE(outcome.has_value()) << "still speaking when stopped";
    stop.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    // The service speaks on after its client is gone unless told to stop: give the cancel its
    // moment, then listen.
    test::waitUntil([] { return false; }, 1500);
    const qsizetype heardBefore = loudSamplesIn(listening.path);
    test::waitUntil([] { return false; }, 2000);
    EXPECT_LT(loudSamplesIn(listening.path) - heardBefore, 480) << "silent after the stop";
    listening.stop();
}

TEST(TextToSpeechSynthesizer, ACrashedSynthesizerCostsOneUtterance)
{
    if (kServiceClientCannotRun)
        GTEST_SKIP() << kServiceClientCannotRun;
    NullSinkAudio& audio = NullSinkAudio::shared();
    if (!audio.ready())
        GTEST_SKIP() << "PulseAudio is not available";
    audio.use();
    SpeechService service(SpeechService::Availability::startsOnDemand);
    Listening listening(audio);
    test::FakeAudio session;
    EventSpeechOutput output({}, session.coordinator);
    std::optional<EventSpeechOutput::Outcome> cut;
    output.speak(QStringLiteral("Motion at the loading dock. ").repeated(2), QString(), 1.0, {},
                 [&](EventSpeechOutput::Outcome result) { cut = result; });
    ASSERT_TRUE(test::waitUntil([&] { return cut.has_value() || loudSamplesIn(listening.path) > 4'800; }, 60000)) << "it is heard";
    ASSERT_FALSE(cut.has_value()) << "still speaking when the synthesizer crashes";
    const std::vector<pid_t> synthesizers = SpeechService::processes(QStringLiteral("/sd_espeak-ng "));
    ASSERT_FALSE(synthesizers.empty());
    for (pid_t synthesizer : synthesizers)
        ::kill(synthesizer, SIGKILL);
    // The service reports nothing for the lost utterance; the run still ends, well before its time limit.
    ASSERT_TRUE(test::waitUntil([&] { return cut.has_value(); }, 90000)) << "the cut utterance ends its run";
    ASSERT_FALSE(*cut);
    EXPECT_EQ(cut->error().message(), QStringLiteral("The speech engine stopped while speaking; the announcement was cut short."));
    listening.stop();

    const Heard next = speakAndRecord(audio, QStringLiteral("Someone is at Porch."), QString());
    ASSERT_TRUE(next.outcome.has_value());
    EXPECT_TRUE(*next.outcome) << next.outcome->error().message().toStdString();
    expectVoiced(next.recorded);
}

TEST(TextToSpeechSynthesizer, AnAnnouncementIsHeardOnTheDefaultOutput)
{
    NullSinkAudio& audio = NullSinkAudio::shared();
    if (!audio.ready())
        GTEST_SKIP() << "PulseAudio is not available";
    audio.use();
    SpeechService service(SpeechService::Availability::refused); // flite speaks
    ASSERT_TRUE(QTextToSpeech::availableEngines().contains(QStringLiteral("flite")));
    Listening listening(audio);

    test::FakeAudio session; // the lease is bookkeeping only; the sound goes to the null sink
    EventSpeechOutput output({}, session.coordinator);
    std::optional<EventSpeechOutput::Outcome> outcome;
    output.speak(QStringLiteral("Someone is at Porch."), QString(), 1.0, {}, [&](EventSpeechOutput::Outcome result) { outcome = result; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 60000));
    EXPECT_TRUE(*outcome) << outcome->error().message().toStdString();
    EXPECT_FALSE(output.holdsLease());
    test::waitUntil([] { return false; }, 500); // the sink's last blocks
    const QByteArray recorded = listening.stop();

    // Voiced samples: a silent recording has none above a quiet floor.
    const auto [peak, loud] = loudness(recorded);
    EXPECT_GT(peak, 3000) << "loud samples: " << loud << " of " << recorded.size() / 2;
    EXPECT_GT(loud, 4'800) << "at least 0.1 s of voiced sound";
}

TEST(TextToSpeechSynthesizer, AKilledSoundServerCostsOneUtteranceAndTheNextIsHeardOnAFreshSink)
{
    auto first = std::make_unique<NullSinkAudio>(QStringLiteral("killed"));
    if (!first->ready())
        GTEST_SKIP() << "PulseAudio is not available";
    // Where no speech service runs, flite speaks in the child and plays to the sound server itself.
    SpeechService service(SpeechService::Availability::refused);
    QTemporaryDir dir;
    test::FakeAudio session;
    SpeechProcessSynthesizer* synthesizer = nullptr;
    EventSpeechOutput output(
        [&] {
            auto made = std::make_unique<SpeechProcessSynthesizer>();
            synthesizer = made.get();
            return made;
        },
        session.coordinator);

    // A long announcement, cut by the sound server going away once it is heard. Under heavy load
    // flite may end an utterance by itself before it is cut; then another is spoken.
    const QString firstRecording = dir.filePath(QStringLiteral("first.raw"));
    QProcess firstRecorder;
    first->startRecording(firstRecorder, firstRecording);
    std::optional<EventSpeechOutput::Outcome> cut;
    bool killed = false;
    for (int attempt = 0; attempt < 3 && !killed; ++attempt) {
        cut.reset();
        output.speak(QStringLiteral("Motion at the loading dock. ").repeated(20), QString(), 1.0, {},
                     [&](EventSpeechOutput::Outcome result) { cut = result; });
        const qsizetype heardBefore = loudSamplesIn(firstRecording);
        ASSERT_TRUE(test::waitUntil([&] { return cut.has_value() || loudSamplesIn(firstRecording) > heardBefore + 4'800; }, 30000))
            << "the utterance is heard";
        if (cut.has_value() || !synthesizer || synthesizer->speakingProcessID() == 0)
            continue;
        EXPECT_NE(synthesizer->speakingProcessID(), QCoreApplication::applicationPid()) << "speech runs in a child process";
        first->kill();
        killed = true;
    }
    ASSERT_TRUE(killed) << "no utterance lasted until the sound server was killed";
    ASSERT_TRUE(test::waitUntil([&] { return cut.has_value(); }, 60000)) << "the cut utterance ends its run";
    ASSERT_FALSE(*cut);
    EXPECT_EQ(cut->error().message(), QStringLiteral("The speech engine stopped while speaking; the announcement was cut short."));
    EXPECT_FALSE(output.holdsLease());
    firstRecorder.kill();
    firstRecorder.waitForFinished();

    // This process is still here; the next announcement is heard on a fresh server's null sink.
    NullSinkAudio second(QStringLiteral("fresh"));
    ASSERT_TRUE(second.ready());
    const QString secondRecording = dir.filePath(QStringLiteral("second.raw"));
    QProcess secondRecorder;
    second.startRecording(secondRecorder, secondRecording);
    std::optional<EventSpeechOutput::Outcome> next;
    output.speak(QStringLiteral("Someone is at Porch."), QString(), 1.0, {}, [&](EventSpeechOutput::Outcome result) { next = result; });
    ASSERT_TRUE(test::waitUntil([&] { return next.has_value(); }, 60000));
    EXPECT_TRUE(*next) << next->error().message().toStdString();
    test::waitUntil([] { return false; }, 500); // the sink's last blocks
    EXPECT_GT(loudness(NullSinkAudio::stopRecording(secondRecorder, secondRecording)).second, 4'800);
}

TEST(TextToSpeechSynthesizer, ListsAndLooksUpTheServiceVoicesByIdentifier)
{
    if (kServiceClientCannotRun)
        GTEST_SKIP() << kServiceClientCannotRun;
    SpeechService service(SpeechService::Availability::startsOnDemand);
    const QList<TextToSpeechSynthesizer::InstalledVoice> voices = TextToSpeechSynthesizer::installedVoices();
    const TextToSpeechSynthesizer::InstalledVoice german{QStringLiteral("speechd:de_DE:German"), QStringLiteral("German"),
                                                         QStringLiteral("de")};
    EXPECT_TRUE(voices.contains(german));
    for (const auto& voice : voices) {
        EXPECT_TRUE(voice.identifier.startsWith(QStringLiteral("speechd:"))) << voice.identifier.toStdString();
        // espeak-ng's variants of every voice are not listed one by one.
        EXPECT_FALSE(voice.name.contains(u'+')) << voice.identifier.toStdString();
        // A code Qt's locale tables do not know (its locale reads as C) never turns into English.
        if (voice.identifier.startsWith(QStringLiteral("speechd:C:"))) {
            EXPECT_NE(voice.language, QStringLiteral("en")) << voice.identifier.toStdString();
        }
    }
    // Such voices show the code the service reports.
    for (const QString& code : {QStringLiteral("hak"), QStringLiteral("pap"), QStringLiteral("piqd")}) {
        EXPECT_TRUE(std::any_of(voices.cbegin(), voices.cend(), [&](const auto& voice) { return voice.language == code; }))
            << code.toStdString();
    }
    TextToSpeechSynthesizer synthesizer;
    SpeechProcessSynthesizer helper; // the voices as the speech helper lists them
    EXPECT_TRUE(synthesizer.hasVoice(german.identifier));
    EXPECT_TRUE(helperHasVoice(helper, german.identifier));
    for (const QString& unknown : {QStringLiteral("speechd:de_DE:nobody"), QStringLiteral("flite:en_US:kal16"),
                                  QStringLiteral("com.apple.voice.compact.en-US.Samantha"), QString()}) {
        EXPECT_FALSE(synthesizer.hasVoice(unknown)) << unknown.toStdString();
        EXPECT_FALSE(helperHasVoice(helper, unknown)) << unknown.toStdString();
    }
    // The application's list comes from the helper, whole: names and languages as the engine gives them.
    SpeechVoiceList list(SpeechProcessSynthesizer::defaultProgram());
    std::optional<SpeechVoiceList::Listing> listed;
    list.request(nullptr, [&](const SpeechVoiceList::Listing& listing) { listed = listing; });
    ASSERT_TRUE(test::waitUntil([&] { return listed.has_value(); }, 60000));
    ASSERT_TRUE(listed->has_value());
    // The engine lists its locales in no fixed order (a hash's, seeded per process): compared as sets.
    const auto byIdentifier = [](QList<TextToSpeechSynthesizer::InstalledVoice> list) {
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.identifier < b.identifier; });
        return list;
    };
    EXPECT_TRUE(byIdentifier(**listed) == byIdentifier(voices));
}

TEST(TextToSpeechSynthesizer, LooksVoicesUpByIdentifier)
{
    SpeechService service(SpeechService::Availability::refused); // flite's voices
    TextToSpeechSynthesizer synthesizer;
    QTextToSpeech engine(QStringLiteral("flite"));
    const QList<QVoice> voices = engine.availableVoices();
    ASSERT_FALSE(voices.isEmpty());
    const QString known = TextToSpeechSynthesizer::voiceIdentifier(QStringLiteral("flite"), voices.first());
    EXPECT_TRUE(known.startsWith(QStringLiteral("flite:"))) << known.toStdString();
    EXPECT_TRUE(synthesizer.hasVoice(known)) << known.toStdString();
    // A helper of its own: the shared list may hold the voices of another engine already.
    SpeechProcessSynthesizer helper(SpeechProcessSynthesizer::defaultProgram());
    EXPECT_TRUE(helperHasVoice(helper, known)) << known.toStdString();
    for (const QString& unknown : {QStringLiteral("flite:en_US:nobody"), QStringLiteral("other:en_US:") + voices.first().name(),
                                  QStringLiteral("com.apple.voice.compact.en-US.Samantha"), QString()}) {
        EXPECT_FALSE(synthesizer.hasVoice(unknown)) << unknown.toStdString();
        EXPECT_FALSE(helperHasVoice(helper, unknown)) << unknown.toStdString();
    }
}

namespace {

// How a helper's end is read: a crash or lost output after it said the whole announcement was
// spoken (Qt's sound output torn down on the way out) still finished it; before that, it did not.
TEST(SpeechProcessSynthesizerEndings, ACrashAfterTheWholeAnnouncementStillFinishesIt)
{
    struct Case {
        const char* name;
        const char* script; // after reading the request line
        EventSpeechSynthesizer::Ending expected;
    };
    const Case cases[] = {
        {"finished", "echo finished; exit 0", EventSpeechSynthesizer::Ending::finished},
        {"crash after finishing", "echo finished; kill -SEGV $$", EventSpeechSynthesizer::Ending::finished},
        {"output lost after finishing", "echo finished; exit 4", EventSpeechSynthesizer::Ending::finished},
        {"crash while speaking", "kill -SEGV $$", EventSpeechSynthesizer::Ending::crashed},
        {"output lost while speaking", "exit 4", EventSpeechSynthesizer::Ending::crashed},
        {"engine error", "exit 3", EventSpeechSynthesizer::Ending::failed},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("helper-%1").arg(&c - cases));
        QFile helper(path);
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
        helper.write(QByteArray("#!/bin/sh\nread request\n") + c.script + "\n");
        helper.close();
        helper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        SpeechProcessSynthesizer synthesizer(path);
        std::optional<EventSpeechSynthesizer::Ending> ending;
        QObject::connect(&synthesizer, &EventSpeechSynthesizer::ended, [&](quint64 token, EventSpeechSynthesizer::Ending end) {
            EXPECT_EQ(token, 7u);
            ending = end;
        });
        synthesizer.speak(7, QStringLiteral("Someone is at Porch."), QString(), 1.0);
        ASSERT_TRUE(test::waitUntil([&] { return ending.has_value(); }, 10000));
        EXPECT_EQ(*ending, c.expected);
    }
}

// A helper whose engine does not come up (the speech service hangs in its voice listing) is ended
// at the engine's start limit and started once more; one that still does not answer ends the
// utterance as unanswered. The limit covers the start only: speaking may take longer.
TEST(SpeechProcessSynthesizerEndings, AHelperThatDoesNotAnswerIsStartedAgainOnce)
{
    struct Case {
        const char* name;
        const char* script; // after reading the request line and noting its run
        EventSpeechSynthesizer::Ending expected;
        int runs;
    };
    const Case cases[] = {
        {"never ready", "exec sleep 600", EventSpeechSynthesizer::Ending::unanswered, 2},
        {"ready when started again", "[ $(wc -l < \"$runs\") -ge 2 ] || exec sleep 600; echo ready; echo finished",
         EventSpeechSynthesizer::Ending::finished, 2},
        {"ready, then speaking past the limit", "echo ready; sleep 4; echo finished", EventSpeechSynthesizer::Ending::finished, 1},
    };
    const SpeechHelperLimits limits{.engineStart = std::chrono::seconds(3)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString runs = folder.filePath(QStringLiteral("runs"));
        const QString path = folder.filePath(QStringLiteral("helper"));
        QFile helper(path);
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
        helper.write("#!/bin/sh\nruns='" + runs.toUtf8() + "'\nread request\necho $$ >> \"$runs\"\n" + c.script + "\n");
        helper.close();
        helper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const auto processes = [&] {
            QList<pid_t> ids;
            QFile file(runs);
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray& line : file.readAll().split('\n'))
                    if (!line.isEmpty())
                        ids.append(pid_t(line.toInt()));
            return ids;
        };

        SpeechProcessSynthesizer synthesizer(path, nullptr, limits);
        std::optional<EventSpeechSynthesizer::Ending> ending;
        QObject::connect(&synthesizer, &EventSpeechSynthesizer::ended,
                         [&](quint64, EventSpeechSynthesizer::Ending end) { ending = end; });
        synthesizer.speak(7, QStringLiteral("Someone is at Porch."), QString(), 1.0);
        ASSERT_TRUE(test::waitUntil([&] { return ending.has_value(); }, 60000));
        EXPECT_EQ(*ending, c.expected);
        EXPECT_EQ(processes().size(), c.runs);
        EXPECT_TRUE(test::waitUntil([&] {
            const QList<pid_t> ids = processes();
            return std::all_of(ids.cbegin(), ids.cend(), [](pid_t id) { return ::kill(id, 0) != 0; });
        }, 20000)) << "every helper run has ended";
    }
}

} // namespace
