#include "NimbraCore/NimbraLogger.h"

#include "NimbraCore/NimbraError.h"
#include "NimbraCore/ServiceDate.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

using namespace nimbra;
using Level = NimbraLogger::Level;

namespace {

struct SinkCall {
    Level level;
    QString category;
    QString message;
};

// Installs a recording sink for one test and removes it afterwards: the sink is process-wide.
class RecordingSink {
public:
    RecordingSink()
    {
        NimbraLogger::setSink([this](Level level, const QString& category, const QString& message) {
            std::lock_guard lock(m_lock);
            m_calls.push_back({level, category, message});
        });
    }
    ~RecordingSink() { NimbraLogger::setSink(nullptr); }

    std::vector<SinkCall> calls()
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }

private:
    std::mutex m_lock;
    std::vector<SinkCall> m_calls;
};

QStringList messages(const QList<DiagnosticLogEntry>& entries)
{
    QStringList texts;
    for (const auto& entry : entries)
        texts.append(entry.message);
    return texts;
}

} // namespace

TEST(NimbraLogger, StoresPrefixedCategory)
{
    EXPECT_EQ(NimbraLogger(QStringLiteral("LANSync")).category(), QStringLiteral("nimbra.LANSync"));
    EXPECT_EQ(NimbraLogger(QString()).category(), QStringLiteral("nimbra."));
}

TEST(NimbraLogger, ComposesFileLineFunctionAndText)
{
    struct Case {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"CameraSupport/AppLog", "[AppLog:224] configure() \u2192 Started"},
        {"/work/src/CameraSupport/AppLog.cpp", "[AppLog.cpp:224] configure() \u2192 Started"},
        {"AppLog", "[AppLog:224] configure() \u2192 Started"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NimbraLogger::composeMessage(QStringLiteral("Started"), QString::fromUtf8(c.file),
                                               QStringLiteral("configure()"), 224),
                  QString::fromUtf8(c.expected))
            << c.file;
}

TEST(NimbraLogger, NamesTheCallingFunction)
{
    struct Case {
        const char* signature;
        const char* expected;
    };
    const Case cases[] = {
        {"void orlentis::AppLog::configure()", "configure()"},
        {"std::expected<int, QString> nimbra::X::load(int, const QString&) const", "load()"},
        {"std::function<void(int)> nimbra::X::handler() noexcept", "handler()"},
        {"nimbra::X::start()::<lambda(int)>", "start()"},
        {"QCoro::Task<void> nimbra::X::run(T) [with T = std::pair<int, int>]", "run()"},
        {"int main(int, char**)", "main()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NimbraLogger::functionName(c.signature), QString::fromUtf8(c.expected)) << c.signature;
}

TEST(NimbraLogger, CallSiteGivesFileNameAndEnclosingFunction)
{
    RecordingSink sink;
    const NimbraLogger log(QStringLiteral("Test"));
    const int line = __LINE__ + 1;
    [&] { log.info(QStringLiteral("Inside")); }();
    const auto calls = sink.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].message,
              QStringLiteral("[NimbraLoggerTests.cpp:%1] TestBody() \u2192 Inside").arg(line));
}

TEST(NimbraLogger, ErrorAppendsLogSafeDescriptionOnly)
{
    RecordingSink sink;
    const NimbraLogger log(QStringLiteral("account"));
    log.log(Level::error, QStringLiteral("Sign-in failed"), QStringLiteral("A/Model"), QStringLiteral("f()"), 7);
    log.log(Level::error, QStringLiteral("Sign-in failed"), QStringLiteral("A/Model"), QStringLiteral("f()"), 7,
            NimbraError::transport(QStringLiteral("token=s3cret")).errorInfo());
    const auto calls = sink.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, QStringLiteral("[Model:7] f() \u2192 Sign-in failed"));
    EXPECT_EQ(calls[1].message, QStringLiteral("[Model:7] f() \u2192 Sign-in failed NimbraError.transport"));
    EXPECT_EQ(calls[1].category, QStringLiteral("nimbra.account"));
    EXPECT_EQ(calls[1].level, Level::error);
}

TEST(NimbraLogger, ValuesFromOutsideCannotStartALineOfTheirOwn)
{
    struct Case {
        const char* what;
        QString message;
        QString written;
    };
    const Case cases[] = {
        {"plain text stays", QStringLiteral("Found Porch Ä 門"), QStringLiteral("Found Porch Ä 門")},
        {"line feed and carriage return", QStringLiteral("name=Cam\r\n[Fake:1] f() \u2192 forged"),
         QStringLiteral("name=Cam\\r\\n[Fake:1] f() \u2192 forged")},
        {"tab", QStringLiteral("a\tb"), QStringLiteral("a\\tb")},
        {"terminal escape and DEL", QStringLiteral("a\x1b[2J\x7f"), QStringLiteral("a\\x1B[2J\\x7F")},
        {"NEL and CSI", QStringLiteral("a\u0085b\u009Bc"), QStringLiteral("a\\x85b\\x9Bc")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a\\u2028b\\u2029c")},
        // A backslash the text held is told apart from an escape the log wrote.
        {"backslash", QStringLiteral("C:\\cams\\n1"), QStringLiteral("C:\\\\cams\\\\n1")},
        {"the text of an escape", QStringLiteral("name=Cam\\r\\n"), QStringLiteral("name=Cam\\\\r\\\\n")},
        // A name cannot reorder what a log viewer shows after it.
        {"bidirectional embeddings and overrides", QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u202Ef"),
         QStringLiteral("a\\u202Ab\\u202Bc\\u202Cd\\u202De\\u202Ef")},
        {"bidirectional isolates", QStringLiteral("a\u2066b\u2067c\u2068d\u2069e"),
         QStringLiteral("a\\u2066b\\u2067c\\u2068d\\u2069e")},
    };
    RecordingSink sink;
    const NimbraLogger log(QStringLiteral("Escapes"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.log(Level::notice, c.message, QStringLiteral("F"), QStringLiteral("f()"), 1);
        const QString expected = NimbraLogger::composeMessage(c.written, QStringLiteral("F"), QStringLiteral("f()"), 1);
        ASSERT_FALSE(sink.calls().empty());
        EXPECT_EQ(sink.calls().back().message, expected);
        EXPECT_EQ(NimbraLogger::diagnosticEntries(1).value(0).message, expected);
    }
}

TEST(NimbraLogger, DiagnosticLogKeepsNewest500WithoutDebug)
{
    RecordingSink sink;
    const NimbraLogger log(QStringLiteral("Capacity"));
    QStringList sent;
    for (int i = 0; i < 600; ++i) {
        const QString text = QStringLiteral("message %1").arg(i);
        log.log(Level::info, text, QStringLiteral("F"), QStringLiteral("f()"), 1);
        sent.append(NimbraLogger::composeMessage(text, QStringLiteral("F"), QStringLiteral("f()"), 1));
    }
    const auto all = NimbraLogger::diagnosticEntries(10'000);
    ASSERT_EQ(all.size(), NimbraLogger::diagnosticCapacity);
    EXPECT_EQ(messages(all), sent.mid(100));
    EXPECT_EQ(all.back().category, QStringLiteral("nimbra.Capacity"));

    log.debug(QStringLiteral("only for the sink"));
    EXPECT_EQ(NimbraLogger::diagnosticEntries(1), all.mid(499));
    ASSERT_EQ(sink.calls().size(), 601u);
    EXPECT_EQ(sink.calls().back().level, Level::debug);

    for (int limit : {0, -3}) {
        EXPECT_TRUE(NimbraLogger::diagnosticEntries(limit).isEmpty()) << limit;
        EXPECT_TRUE(NimbraLogger::diagnosticText(limit).isEmpty()) << limit;
    }
}

TEST(NimbraLogger, EveryLevelButDebugReachesTheDiagnosticLog)
{
    const NimbraLogger log(QStringLiteral("Levels"));
    log.info(QStringLiteral("i"));
    log.notice(QStringLiteral("n"));
    log.warning(QStringLiteral("w"));
    log.error(QStringLiteral("e"));
    log.debug(QStringLiteral("d"));
    const auto entries = NimbraLogger::diagnosticEntries(4);
    ASSERT_EQ(entries.size(), 4);
    const Level expected[] = {Level::info, Level::notice, Level::warning, Level::error};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(entries[i].level, expected[i]);
}

TEST(NimbraLogger, ExportsOneUtcLinePerEntry)
{
    const NimbraLogger log(QStringLiteral("Export"));
    log.log(Level::notice, QStringLiteral("first"), QStringLiteral("F"), QStringLiteral("f()"), 1);
    log.log(Level::warning, QStringLiteral("second\nwith a line feed"), QStringLiteral("F"), QStringLiteral("f()"), 2);
    log.log(Level::error, QStringLiteral("third"), QStringLiteral("F"), QStringLiteral("f()"), 3);

    const auto entries = NimbraLogger::diagnosticEntries(3);
    const QString text = NimbraLogger::diagnosticText(3);
    EXPECT_FALSE(text.endsWith(u'\n'));
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 3); // the line feed inside the message was escaped when it was logged
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" notice nimbra.Export [F:1] f() \u2192 first"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" f() \u2192 second\\nwith a line feed"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" error nimbra.Export [F:3] f() \u2192 third")));

    // "2025-03-04T05:06:07Z": whole seconds in UTC, the entry's time with its fraction dropped.
    const QString stamp = lines[0].section(u' ', 0, 0);
    ASSERT_EQ(stamp.size(), 20);
    const auto read = ServiceDate::parse(stamp);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->secondsSinceReferenceDate(), std::floor(entries[0].at.secondsSinceReferenceDate()));
}

TEST(NimbraLogger, SinkMayReadTheLogAndReplaceItself)
{
    std::atomic<int> secondCalls = 0;
    bool sawOwnEntry = false;
    NimbraLogger::setSink([&](Level, const QString&, const QString& message) {
        const auto newest = NimbraLogger::diagnosticEntries(1);
        sawOwnEntry = !newest.isEmpty() && newest.back().message == message;
        NimbraLogger::setSink([&](Level, const QString&, const QString&) { ++secondCalls; });
    });
    const NimbraLogger log(QStringLiteral("Sink"));
    log.info(QStringLiteral("to the first sink"));
    log.info(QStringLiteral("to the second sink"));
    EXPECT_TRUE(sawOwnEntry);
    EXPECT_EQ(secondCalls, 1);

    NimbraLogger::setSink(nullptr);
    EXPECT_FALSE(NimbraLogger::sink());
    log.info(QStringLiteral("no sink"));
    EXPECT_EQ(secondCalls, 1);
    EXPECT_TRUE(NimbraLogger::diagnosticEntries(1).back().message.endsWith(QStringLiteral("no sink")));
}

TEST(NimbraLogger, ThreadsLogConcurrently)
{
    RecordingSink sink;
    const NimbraLogger log(QStringLiteral("Threads"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 100; ++i) {
                log.info(QStringLiteral("thread %1 message %2").arg(t).arg(i));
                NimbraLogger::diagnosticText(5);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(sink.calls().size(), 400u);
    const auto entries = NimbraLogger::diagnosticEntries(400);
    EXPECT_EQ(entries.size(), 400);
    for (const auto& entry : entries)
        EXPECT_EQ(entry.category, QStringLiteral("nimbra.Threads"));
}

TEST(NimbraLogger, LevelRawValues)
{
    for (Level level : {Level::debug, Level::info, Level::notice, Level::warning, Level::error})
        EXPECT_EQ(NimbraLogger::levelFromRawValue(NimbraLogger::rawValue(level)), level);
    EXPECT_EQ(NimbraLogger::rawValue(Level::notice), QStringLiteral("notice"));
    for (const char16_t* text : {u"Info", u"default", u"", u"error "})
        EXPECT_FALSE(NimbraLogger::levelFromRawValue(text)) << QString::fromUtf16(text).toStdString();
}

TEST(NimbraLogger, DurationsInWholeSeconds)
{
    using namespace std::chrono_literals;
    struct Case {
        std::chrono::nanoseconds duration;
        const char* logged;
    };
    const Case cases[] = {{400ms, "0s"}, {3s, "3s"}, {2900ms, "2s"}, {61s, "61s"}};
    for (const auto& c : cases)
        EXPECT_EQ(durationLogged(c.duration), QString::fromLatin1(c.logged)) << c.logged;
    EXPECT_DOUBLE_EQ(durationTimeInterval(1500ms), 1.5);
    EXPECT_DOUBLE_EQ(durationTimeInterval(250ns), 2.5e-7);
}
