#include "NimbraCore/ProcessWide.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace nimbra {
namespace {

struct Counter {
    int value = 0;
};

TEST(ProcessWideTest, MakesOnceUntilForgottenThenAgain)
{
    int made = 0;
    ProcessWide<Counter> counter([&] {
        ++made;
        return std::make_shared<Counter>();
    });
    Counter& first = *counter;
    first.value = 7;
    EXPECT_EQ(&*counter, &first);
    EXPECT_EQ(made, 1);

    ProcessWideInstances::forgetAll();
    EXPECT_EQ(counter->value, 0) << "a fresh instance after forgetAll()";
    EXPECT_EQ(made, 2);
    EXPECT_EQ(first.value, 7) << "a reference handed out before stays valid";
}

TEST(ProcessWideTest, HowEachKindTreatsTheInstanceItForgets)
{
    struct Case {
        ProcessWide<Counter>::Forgotten forgotten;
        bool replaced;
        bool oldOneAlive;
    };
    for (const Case& kind : {Case{ProcessWide<Counter>::Forgotten::keepOld, true, true},
                             Case{ProcessWide<Counter>::Forgotten::releaseOld, true, false},
                             Case{ProcessWide<Counter>::Forgotten::stay, false, true}}) {
        ProcessWide<Counter> counter([] { return std::make_shared<Counter>(); }, kind.forgotten);
        const std::weak_ptr<Counter> old = counter.get();
        ProcessWideInstances::forgetAll();
        EXPECT_EQ(counter.get() != old.lock(), kind.replaced) << int(kind.forgotten);
        EXPECT_EQ(!old.expired(), kind.oldOneAlive) << int(kind.forgotten);
    }
}

TEST(ProcessWideTest, AnAbsentInstanceIsMadeOnce)
{
    int made = 0;
    ProcessWide<const Counter> library([&] {
        ++made;
        return std::shared_ptr<const Counter>();
    });
    EXPECT_EQ(library.get(), nullptr);
    EXPECT_EQ(library.get(), nullptr);
    EXPECT_EQ(made, 1);
}

// Function-local statics of the application that every test case of a process may share, and why.
// Anything else that lives as long as the process is a ProcessWide, so that each case gets a fresh
// one as a process of its own would.
const std::map<QString, QString> kSharedByEveryCase = {
    {"CameraCapture/LiveCameraCapture.cpp:queue", "a worker thread; work of a case ends with the case"},
    {"CameraPlayback/LivePlaybackRenderTarget.cpp:queue", "a worker thread; work of a case ends with the case"},
    {"CameraPlayback/StreamProbeSink.cpp:queue", "a worker thread; work of a case ends with the case"},
    {"CameraPlayback/LiveSessionFactory.cpp:mutex", "a lock"},
    {"CameraRhombus/RhombusRawVideoSession.cpp:shared", "media threads handed out in turn"},
    {"CameraVideo/AV1DecoderSupport.cpp:lock", "a lock"},
    {"CameraVideo/AV1DecoderSupport.cpp:answers", "what this machine's decoders can do"},
    {"CameraVideo/HardwareVideoDevice.cpp:opened", "the machine's video decoding device"},
    {"CameraVideo/DecoderMemoryWarmup.cpp:once", "a warm-up of the allocator, once per process"},
    {"CameraVideo/LiveVideoSnapshotter.cpp:shared", "a worker thread drained at exit"},
    {"CameraONVIF/OnvifDiscoveryTable.cpp:timer", "the time since the process started"},
    {"CameraLANSync/LANSyncAvahiPoll.cpp:polls", "each thread's event loop adapter"},
    {"FFmpegLibraries/FFmpegLibraries.cpp:preloader", "loads the libraries once per process"},
    {"FFmpegLibraries/FFmpegLibraries.cpp:once", "loads the libraries once per process"},
    {"NimbraCore/QueuedCall.h:lock", "a lock, under ThreadSanitizer only"},
    {"NimbraCore/ProcessWide.cpp:made", "the list of process-wide instances itself"},
    {"Platform/DefaultsDatabase.cpp:g_standard", "opened again whenever the configuration folder moves"},
    {"Platform/DefaultsDatabase.cpp:g_standardFailure", "kept beside g_standard, for the same folder only"},
    {"Platform/DefaultsDatabase.cpp:g_standardMutex", "a lock"},
    {"CameraRTSP/RtspMediaThreadPool.cpp:g_pool", "the pool, which serves every case"},
    {"CameraVideo/LiveVideoSnapshotter.cpp:g_queue", "the snapshot thread, drained at exit"},
    {"CameraVideo/LiveVideoSnapshotter.cpp:g_draining", "set at exit only"},
    {"Orlentis/CrashReporter.cpp:g_state", "the crash handler's, prepared where it is installed"},
    {"Orlentis/CrashReporter.cpp:alternateStack", "the crash handler's stack"},
    {"OrlentisDesign/SymbolIcon.cpp:sources", "the symbols compiled into the program"},
    {"OrlentisDesign/SymbolIcon.cpp:cache", "those symbols drawn: the same pictures in every case"},
    {"OrlentisPlaybackWindows/FreedMemoryRelease.cpp:timer", "a timer that returns freed memory"},
    {"Platform/SecretStore.cpp:connection", "a warm-up of the keyring connection"},
    {"Platform/SecretStore.cpp:once", "a warm-up of the keyring connection"},
};

QString withoutTemplateArguments(QString line)
{
    static const QRegularExpression innermost(QStringLiteral("<[^<>]*>"));
    for (QString previous; previous != line;) {
        previous = line;
        line.replace(innermost, QStringLiteral("{T}"));
    }
    return line;
}

// "static <type> <name>" and how it goes on, for every static at function scope whose type is
// not const: a variable, not a function declared in a class of the file.
std::optional<QString> mutableStaticName(const QString& line)
{
    static const QRegularExpression declaration(QStringLiteral(
        R"(^\s+static\s+(?!const\b|constexpr\b|inline\b|thread_local\b)[\w:{}*&\s]*?(?:\*|&|\s)(\w+)\s*(=|;|\{|\(|\[)(.*))"));
    const auto match = declaration.match(withoutTemplateArguments(line));
    if (!match.hasMatch())
        return std::nullopt;
    const QString rest = match.captured(3).trimmed();
    // "name(" starts a function's parameters unless a value follows: a text, a number, a lambda.
    static const QRegularExpression value(QStringLiteral(R"(^(["\d\[]|QStringLiteral\b|u"|new\b))"));
    if (match.captured(2) == u"(" && !value.match(rest).hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// A variable of a namespace: by this code's convention named g_<name>.
std::optional<QString> globalName(const QString& line)
{
    static const QRegularExpression definition(
        QStringLiteral(R"(^(?!\s|//|extern\b)(?:static\s+)?(?!const\b|constexpr\b)[\w:{}*&\s]*?\b(g_\w+)\s*(=|;|\{))"));
    const auto match = definition.match(withoutTemplateArguments(line));
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

TEST(ProcessWideTest, EveryProcessWideStateOfTheApplicationIsMadeAfreshForEachCase)
{
    const QString sources = QStringLiteral(ORLENTIS_SOURCE_DIR "/src");
    QStringList unlisted;
    std::set<QString> listedAndSeen;
    QDirIterator files(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(sources).relativeFilePath(path);
        // Programs of their own, not the application's libraries.
        if (relative.contains(u"/speaker/") || relative.contains(u"/module/"))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++scanned;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype index = 0; index < lines.size(); ++index) {
            const QString& line = lines[index];
            if (line.contains(u"ProcessWide"))
                continue;
            auto name = mutableStaticName(line);
            if (!name)
                name = globalName(line);
            if (!name)
                continue;
            if (kSharedByEveryCase.contains(relative + u':' + *name)) {
                listedAndSeen.insert(relative + u':' + *name);
                continue;
            }
            unlisted << QStringLiteral("%1:%2: %3").arg(relative).arg(index + 1).arg(line.trimmed());
        }
    }
    ASSERT_GT(scanned, 100) << "the sources were not found under " << sources.toStdString();
    EXPECT_TRUE(unlisted.isEmpty())
        << "Make these a nimbra::ProcessWide, so each test case gets a fresh one, or list them in "
           "kSharedByEveryCase with why every case may share them:\n"
        << unlisted.join(u'\n').toStdString();
    for (const auto& [listed, why] : kSharedByEveryCase)
        EXPECT_TRUE(listedAndSeen.contains(listed)) << listed.toStdString() << " is gone: take it off the list";
}

TEST(ProcessWideTest, TheScanFindsMutableStaticsOnly)
{
    struct Line {
        const char* text;
        std::optional<QString> name;
    };
    for (const Line& line : {
             Line{"    static QSet<QString> reported;", QStringLiteral("reported")},
             Line{"    static auto* cache = new AppIconCache(Limits{});", QStringLiteral("cache")},
             Line{"    static std::function<std::expected<QString, Error>()> provider;", QStringLiteral("provider")},
             Line{"    static nimbra::SerialQueue queue(QStringLiteral(\"Orlentis.X\"));", QStringLiteral("queue")},
             Line{"    static Termination* value = nullptr;", QStringLiteral("value")},
             Line{"        static SystemAudioOutputs* outputs = [] {", QStringLiteral("outputs")},
             Line{"    static const QStringList months = {};", std::nullopt},
             Line{"    static constexpr int kLimit = 3;", std::nullopt},
             Line{"    static SystemAudioOutputs& shared()", std::nullopt},
             Line{"    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface,", std::nullopt},
             Line{"    static QCoro::Task<void> run(QPointer<Queue> queue, std::uint64_t generation,", std::nullopt},
             Line{"    static std::optional<Level> levelFromRawValue(QStringView text);", std::nullopt},
             Line{"    static QCache<QString, QPixmap> cache(512);", QStringLiteral("cache")},
             Line{"    static inline const QString kName = QStringLiteral(\"x\");", std::nullopt},
         })
        EXPECT_EQ(mutableStaticName(QString::fromUtf8(line.text)), line.name) << line.text;
    for (const Line& line : {
             Line{"std::shared_ptr<DefaultsDatabase> g_standard;", QStringLiteral("g_standard")},
             Line{"std::atomic<bool> g_draining{false};", QStringLiteral("g_draining")},
             Line{"QPointer<Appearance> g_shared;", QStringLiteral("g_shared")},
             Line{"    g_pool = this;", std::nullopt},
             Line{"constexpr int g_limit = 3;", std::nullopt},
         })
        EXPECT_EQ(globalName(QString::fromUtf8(line.text)), line.name) << line.text;
}

} // namespace
} // namespace nimbra
