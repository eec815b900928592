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
    {"Orlentis/OrlentisMain.cpp:failure", "set by each launch before its application object is made"},
    {"Orlentis/OrlentisMain.cpp:previous", "set by each launch before its application object is made"},
    {"Orlentis/OrlentisMain.cpp:held", "emptied by each launch once its application object is made"},
    {"Orlentis/OrlentisMain.cpp:heldMutex", "a lock"},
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
    {"Orlentis/CrashReporter.cpp:g_state", "read by the crash handler, which may not lock; its installation is a ProcessWide"},
    {"Orlentis/TerminationSignals.cpp:gPipe", "the signal handlers' pipe, made once; each TerminationSignals reads it"},
    {"CameraONVIF/LibXml2Forwarders.cpp:xmlFree", "the deallocator libxml2's callers read, fixed when the program is built"},
    {"CameraONVIF/OnvifXML.cpp:tFixedNonce", "a value of one thread while a ScopedFixedRandom there lives"},
    {"CameraONVIF/OnvifXML.cpp:tFixedUUID", "a value of one thread while a ScopedFixedRandom there lives"},
    {"NimbraCore/NimbraLogger.cpp:t_sinkCallDepth", "one thread's depth in the log sink, zero between calls"},
    {"NimbraUI/QrencodeForwarders.cpp:libqrencode", "a library of the system, loaded once per process"},
    {"CameraVideo/Dav1dForwarders.cpp:dav1d", "a library of the system, loaded once per process"},
    {"CameraONVIF/LibXml2Forwarders.cpp:libxml2", "a library of the system, loaded once per process"},
    {"OrlentisAccounts/LibzipForwarders.cpp:libzip", "a library of the system, loaded once per process"},
    {"NimbraCore/OpenSslForwarders.cpp:libcrypto", "a library of the system, loaded once per process"},
    {"NimbraCore/OpenSslThreadState.cpp:storage", "each running thread's release of its OpenSSL state as it ends"},
    {"CameraLANSync/AvahiForwarders.cpp:avahi", "a library of the system, loaded once per process"},
    {"Orlentis/CrashReporter.cpp:alternateStack", "the crash handler's stack"},
    {"OrlentisDesign/SymbolIcon.cpp:sources", "the symbols compiled into the program"},
    {"OrlentisDesign/SymbolIcon.cpp:cache", "those symbols drawn: the same pictures in every case"},
    {"Models/LocalizedStandardComparison.cpp:slot", "each thread's collator, made again for another locale"},
    {"Models/LocalizedFormatting.cpp:formats", "each thread's date formats by locale and style, the same in every case"},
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

// "static <type> <name>" and how it goes on, for every static at function or class scope whose
// type is not const, "static inline" and "thread_local" ones too: a variable, not a function
// declared in a class of the file.
std::optional<QString> mutableStaticName(const QString& line)
{
    static const QRegularExpression declaration(QStringLiteral(
        R"(^\s+(?:static\s+(?:inline\s+|thread_local\s+)?|thread_local\s+(?:static\s+)?)(?!const\b|constexpr\b|inline\b)[\w:{}*&\s]*?(?:\*|&|\s)(\w+)\s*(=|;|\{|\(|\[)(.*))"));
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

// The name a Q_GLOBAL_STATIC(Type, name) or Q_GLOBAL_STATIC_WITH_ARGS(Type, name, ...) on the line
// defines, if its type is not const: a process-wide instance by Qt's own macro.
std::optional<QString> globalStaticName(const QString& line)
{
    static const QRegularExpression declaration(
        QStringLiteral(R"(\bQ_GLOBAL_STATIC(?:_WITH_ARGS)?\s*\(\s*(?!const\b)([^,]+?)\s*,\s*(\w+)\s*[,)])"));
    const auto match = declaration.match(withoutTemplateArguments(line));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2);
}

// The text as the compiler sees its declarations: comments, string and character literals and
// preprocessor lines blanked, every line kept where it was.
QString withoutCommentsAndLiterals(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    // Blanks text[from, to) but its line breaks.
    const auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype at = from; at < to && at < size; ++at) {
            if (text[at] == u'\n')
                out += u'\n';
        }
    };
    bool lineStart = true;
    for (qsizetype index = 0; index < size;) {
        const QChar c = text[index];
        if (c == u'/' && index + 1 < size && text[index + 1] == u'/') {
            index = text.indexOf(u'\n', index);
            if (index < 0)
                break;
            continue;
        }
        if (c == u'/' && index + 1 < size && text[index + 1] == u'*') {
            const qsizetype close = text.indexOf(QStringLiteral("*/"), index + 2);
            const qsizetype end = close < 0 ? size : close + 2;
            blank(index, end);
            index = end;
            continue;
        }
        if (c == u'#' && lineStart) {
            qsizetype end = index;
            do {
                end = text.indexOf(u'\n', end + 1);
            } while (end > 0 && text[end - 1] == u'\\');
            if (end < 0)
                end = size;
            blank(index, end);
            index = end;
            continue;
        }
        if (c == u'R' && index + 1 < size && text[index + 1] == u'"') {
            const qsizetype open = text.indexOf(u'(', index);
            if (open > 0) {
                const QString close = u')' + text.mid(index + 2, open - index - 2) + u'"';
                const qsizetype found = text.indexOf(close, open);
                const qsizetype end = found < 0 ? size : found + close.size();
                out += QStringLiteral("\"\"");
                blank(index, end);
                index = end;
                lineStart = false;
                continue;
            }
        }
        // A quote, unless it separates digits (1'000).
        const bool separator = c == u'\'' && index > 0 && text[index - 1].isDigit() && index + 1 < size
            && text[index + 1].isDigit();
        if ((c == u'"' || c == u'\'') && !separator) {
            qsizetype end = index + 1;
            while (end < size && text[end] != c) {
                if (text[end] == u'\\')
                    ++end;
                ++end;
            }
            out += c;
            out += c;
            index = end + 1;
            lineStart = false;
            continue;
        }
        out += c;
        if (c == u'\n')
            lineStart = true;
        else if (!c.isSpace())
            lineStart = false;
        ++index;
    }
    return out;
}

// The name a declaration at namespace scope defines, if it is a variable whose type is not const:
// "std::mutex lock", "Type Class::member = 3", "auto made = []{}()"; not a type, an alias, a
// function or a macro's use. Bodies within it are given as "{}".
std::optional<QString> mutableVariableName(QString statement)
{
    statement = statement.simplified();
    statement.remove(QRegularExpression(QStringLiteral(R"(\[\[[^\]]*\]\]\s*)")));
    static const QRegularExpression notVariable(QStringLiteral(
        R"(^(using|typedef|template|static_assert|friend|extern|namespace|enum|return|Q_\w+)\b)"));
    static const QRegularExpression constant(QStringLiteral(R"(^((static|inline)\s+)*(const|constexpr)\b)"));
    // A macro's use: a name and its arguments, with no type before the name.
    static const QRegularExpression macro(QStringLiteral(R"(^\w+\s*\()"));
    if (notVariable.match(statement).hasMatch() || constant.match(statement).hasMatch()
        || macro.match(statement).hasMatch())
        return std::nullopt;
    // A class with no variable declared after its body.
    static const QRegularExpression type(QStringLiteral(R"(^(class|struct|union)\b)"));
    static const QRegularExpression declaredAfterBody(QStringLiteral(R"(\{\}\s*[*&]*\s*\w+)"));
    if (type.match(statement).hasMatch()) {
        if (!declaredAfterBody.match(statement).hasMatch())
            return std::nullopt;
        // What is declared after the body, of the class's type.
        statement = QStringLiteral("Type ") + statement.mid(statement.lastIndexOf(QStringLiteral("{}")) + 2);
    }
    for (QString previous; previous != statement;) {
        previous = statement;
        statement.replace(QRegularExpression(QStringLiteral("<[^<>]*>")), QStringLiteral("<>"));
    }
    // The declarator's name ends where its value, array bounds or arguments start.
    static const QRegularExpression valueStart(QStringLiteral(R"([=\{\[\(])"));
    const auto start = valueStart.match(statement);
    const QString head = start.hasMatch() ? statement.left(start.capturedStart()) : statement;
    static const QRegularExpression declarator(QStringLiteral(R"(^(.*?[\w>*&])[\s*&]+([A-Za-z_][\w:]*)\s*$)"));
    const auto named = declarator.match(head);
    if (!named.hasMatch() || head.contains(QStringLiteral("operator")))
        return std::nullopt;
    if (start.hasMatch() && start.captured() == u"(") {
        // "name(" declares a function unless a value follows: a text, a number, a new object.
        static const QRegularExpression value(QStringLiteral(R"(^\s*(["\d\[\-]|QStringLiteral\b|u"|new\b))"));
        if (!value.match(statement.mid(start.capturedEnd())).hasMatch())
            return std::nullopt;
    }
    return named.captured(2);
}

struct Declared {
    qsizetype line;
    QString name;
};

// Every variable of `text` (a source file) defined at namespace scope, in no class or function
// body, whatever it is named, whose type is not const: state as long-lived as the process.
std::vector<Declared> namespaceScopeVariables(const QString& source)
{
    const QString text = withoutCommentsAndLiterals(source);
    static const QRegularExpression opensNamespace(
        QStringLiteral(R"(^((inline\s+)?namespace\b[\w:\s]*|extern\s*""\s*)$)"));
    std::vector<Declared> found;
    QString statement;
    qsizetype statementLine = -1;
    qsizetype line = 1;
    // Braces opened within the statement at namespace scope: a body, an initializer, a class.
    int inner = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c == u'\n')
            ++line;
        if (inner > 0) {
            if (c == u'{') {
                ++inner;
            } else if (c == u'}' && --inner == 0) {
                statement += QStringLiteral("{}");
                // A function's body ends its definition; what goes on after a class's body (its
                // variables) or an initializer (";", ",", a call) is the statement's still.
                qsizetype next = index + 1;
                while (next < text.size() && text[next].isSpace())
                    ++next;
                static const QRegularExpression type(QStringLiteral(R"(^\s*(static\s+)?(class|struct|union|enum)\b)"));
                if (next >= text.size()
                    || (!QStringLiteral(";,()[").contains(text[next]) && !type.match(statement).hasMatch())) {
                    statement.clear();
                    statementLine = -1;
                }
            }
            continue;
        }
        if (c == u'{') {
            if (opensNamespace.match(statement.trimmed()).hasMatch()) {
                statement.clear();
                statementLine = -1;
            } else {
                inner = 1;
            }
            continue;
        }
        if (c == u'}' || c == u';') {
            if (c == u';' && statementLine > 0) {
                if (const auto name = mutableVariableName(statement); name && !statement.contains(u"ProcessWide"))
                    found.push_back({statementLine, *name});
            }
            statement.clear();
            statementLine = -1;
            continue;
        }
        if (statementLine < 0 && !c.isSpace())
            statementLine = line;
        statement += c;
    }
    return found;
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
        const QString text = QString::fromUtf8(file.readAll());
        const QStringList lines = text.split(u'\n');
        const auto check = [&](qsizetype index, const QString& name) {
            if (kSharedByEveryCase.contains(relative + u':' + name))
                listedAndSeen.insert(relative + u':' + name);
            else
                unlisted << QStringLiteral("%1:%2: %3").arg(relative).arg(index + 1).arg(lines.value(index).trimmed());
        };
        for (qsizetype index = 0; index < lines.size(); ++index) {
            if (lines[index].contains(u"ProcessWide"))
                continue;
            if (const auto name = mutableStaticName(lines[index]))
                check(index, *name);
            else if (const auto global = globalStaticName(lines[index]))
                check(index, *global);
        }
        for (const Declared& variable : namespaceScopeVariables(text))
            check(variable.line - 1, variable.name);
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
             Line{"    static inline int s_made = 0;", QStringLiteral("s_made")},
             Line{"    static inline QHash<QString, int> s_cache;", QStringLiteral("s_cache")},
             Line{"    static inline constexpr int kLimit = 3;", std::nullopt},
             Line{"    static inline QString describe(const Error& error);", std::nullopt},
             Line{"    thread_local ThreadCollator slot;", QStringLiteral("slot")},
             Line{"    static thread_local int depth = 0;", QStringLiteral("depth")},
             Line{"    thread_local static std::vector<int> seen;", QStringLiteral("seen")},
             Line{"    thread_local const int kConstant = 1;", std::nullopt},
         })
        EXPECT_EQ(mutableStaticName(QString::fromUtf8(line.text)), line.name) << line.text;
    for (const Line& line : {
             Line{"Q_GLOBAL_STATIC(QMutex, registryLock)", QStringLiteral("registryLock")},
             Line{"Q_GLOBAL_STATIC(QHash<QString, QPair<int, int>>, cache);", QStringLiteral("cache")},
             Line{"Q_GLOBAL_STATIC_WITH_ARGS(QString, name, (QStringLiteral(\"x\")))", QStringLiteral("name")},
             Line{"    Q_GLOBAL_STATIC(Registry, shared)", QStringLiteral("shared")},
             Line{"Q_GLOBAL_STATIC(const QStringList, kNames)", std::nullopt},
             Line{"Q_LOGGING_CATEGORY(lc, \"x\")", std::nullopt},
         })
        EXPECT_EQ(globalStaticName(QString::fromUtf8(line.text)), line.name) << line.text;
    // Namespace-scope state by what it is, whatever its name.
    for (const Line& file : {
             Line{"namespace {\nstd::mutex lock;\nstd::shared_ptr<Backend> installed;\n}\n", QStringLiteral("lock installed")},
             Line{"namespace a::b {\nstd::atomic<bool> skipped{false};\n}", QStringLiteral("skipped")},
             Line{"HandlerState g_state;\nint pipeEnds[2] = {-1, -1};\nthread_local int depth = 0;",
                  QStringLiteral("g_state pipeEnds depth")},
             Line{"int Counter::s_made = 0;\nauto made = [] { return 1; }();", QStringLiteral("Counter::s_made made")},
             Line{"struct {\n  int x;\n} unnamedState;\nextern \"C\" {\nvoid* hook = nullptr;\n}", QStringLiteral("unnamedState hook")},
             Line{"QStringList names(QStringLiteral(\"a\"));", QStringLiteral("names")},
             Line{"constexpr int kLimit = 3;\nconst QString kName = QStringLiteral(\"x; y\");\nstatic const int k = 1;", QString()},
             Line{"struct Box {\n  int value = 0;\n  static int made;\n};\nenum class Kind { a, b };", QString()},
             Line{"using Reason = Failure::Reason;\nextern int elsewhere;\nclass Later;\ntemplate <typename T> T f(T);",
                  QString()},
             Line{"QString name(const QString& text);\nvoid run(int x)\n{\n    static_cast<void>(x);\n    int local = x;\n}", QString()},
             Line{"Q_LOGGING_CATEGORY(lc, \"x\")\n// int commented = 0;\n/* int blocked = 0; */\n#define X int macro = 0;", QString()},
             Line{"bool operator==(const A&, const A&);\nQDebug operator<<(QDebug debug, const A&);", QString()},
             Line{"void f() { auto g = [] { int inLambda = 0; }; }\nint after = 1;", QStringLiteral("after")},
         }) {
        QStringList names;
        for (const Declared& variable : namespaceScopeVariables(QString::fromUtf8(file.text)))
            names << variable.name;
        EXPECT_EQ(names.join(u' ').toStdString(), file.name.value().toStdString()) << file.text;
    }
}

} // namespace
} // namespace nimbra
