#include "CameraSupport/AppLog.h"
#include "CameraSupport/FileLogWriter.h"
#include "Platform/DefaultsDatabase.h"
#include "QtPrinters.h"
#include "Support/SettingsFileConditions.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <thread>

using namespace orlentis;
using nimbra::Date;
using Level = nimbra::NimbraLogger::Level;

namespace {

Date utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC));
}

QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

int permissions(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 07777);
}

// Waits until the writer's queue has done everything queued so far: the append step reads the
// clock on the queue, so a test moves the clock only after that.
void drain(FileLogWriter& writer)
{
    writer.logDirectory();
}

// Removes whatever sink a test installed, so later tests log only to the platform log.
struct SinkReset {
    ~SinkReset() { nimbra::NimbraLogger::setSink({}); }
};

class FileLogWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/config/defaults.sqlite"));
        ASSERT_TRUE(opened.has_value());
        defaults = *opened;
        clock->set(utc(2025, 3, 10));
    }

    std::unique_ptr<FileLogWriter> makeWriter(std::optional<QTimeZone> zone = QTimeZone::utc())
    {
        return std::make_unique<FileLogWriter>(defaults, clock, std::move(zone));
    }

    QString filePath(const QString& day) const { return directory + QStringLiteral("/orlentis-") + day + QStringLiteral(".log"); }

    std::shared_ptr<DefaultsDatabase> defaults;
    std::shared_ptr<nimbra::ManualWallClock> clock = std::make_shared<nimbra::ManualWallClock>();
    QString directory = test::temporaryHome() + QStringLiteral("/cache/Orlentis/Logs");
};

TEST_F(FileLogWriterTest, WritesLinesOfTheFixedForm)
{
    SinkReset reset;
    clock->set(Date::fromSecondsSinceReferenceDate(utc(2025, 3, 4, 4, 6, 7).secondsSinceReferenceDate() + 0.123456));
    auto writer = makeWriter(QTimeZone(3600));
    writer->configure(directory);
    writer->setEnabled(true);
    writer->sink()(Level::info, QStringLiteral("nimbra.Orlentis"),
                   QStringLiteral("[AppLog:224] configure() \u2192 Orlentis logging configured at /path/to/Logs"));

    // Every level goes through the real logger, debug included.
    nimbra::NimbraLogger::setSink(writer->sink());
    nimbra::NimbraLogger(QStringLiteral("Test")).debug(QStringLiteral("hello"));

    ASSERT_EQ(writer->savedLogFiles(), QStringList{filePath(QStringLiteral("2025-03-04"))});
    const QStringList lines = readAll(filePath(QStringLiteral("2025-03-04"))).split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("[INFO] [nimbra.Orlentis] 2025-03-04 05:06:07.123456+0100 [AppLog:224] "
                                       "configure() \u2192 Orlentis logging configured at /path/to/Logs"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[DEBUG] [nimbra.Test] 2025-03-04 05:06:07.123456+0100 "
                                                   "[FileLogWriterTests.cpp:")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" \u2192 hello")));
    EXPECT_EQ(lines[2], QString());
}

TEST(FileLogWriterTimestamp, FormatsAndReadsBack)
{
    const Date instant = Date::fromSecondsSinceReferenceDate(utc(2025, 3, 4, 5, 6, 7).secondsSinceReferenceDate() + 0.123456);
    struct Case {
        Date date;
        QTimeZone zone;
        QString text;
    };
    const Case cases[] = {
        {instant, QTimeZone::utc(), QStringLiteral("2025-03-04 05:06:07.123456+0000")},
        {instant, QTimeZone(-8 * 3600), QStringLiteral("2025-03-03 21:06:07.123456-0800")},
        {instant, QTimeZone(5 * 3600 + 1800), QStringLiteral("2025-03-04 10:36:07.123456+0530")},
        {Date::fromSecondsSinceReferenceDate(-0.5), QTimeZone::utc(), QStringLiteral("2000-12-31 23:59:59.500000+0000")},
        {Date::fromSecondsSinceReferenceDate(0.000001), QTimeZone::utc(), QStringLiteral("2001-01-01 00:00:00.000001+0000")},
    };
    for (const Case& c : cases) {
        const QString text = FileLogWriter::logTimestamp(c.date, c.zone);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.size(), 31);
        const std::optional<Date> back = FileLogWriter::dateFromLogTimestamp(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        EXPECT_NEAR(back->secondsSinceReferenceDate(), c.date.secondsSinceReferenceDate(), 1e-6) << text.toStdString();
    }
    for (const char* bad : {"", "2025-03-04 05:06:07.123+0100", "2025-03-04T05:06:07.123456+0100",
                            "2025-13-04 05:06:07.123456+0100", "2025-02-30 05:06:07.123456+0100",
                            "2025-03-04 24:06:07.123456+0100", "2025-03-04 05:06:07.123456 0100",
                            "2025-03-04 05:06:07.12345x+0100", "2025-03-04 05:06:07.123456+0100 ",
                            " 2025-03-04 05:06:07.123456+010"})
        EXPECT_FALSE(FileLogWriter::dateFromLogTimestamp(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST_F(FileLogWriterTest, KeepsTodayAndTheTwoDaysBefore)
{
    QDir().mkpath(directory);
    const QStringList names{"orlentis-2025-03-06.log", "orlentis-2025-03-07.log", "orlentis-2025-03-08.log",
                            "orlentis-2025-03-09.log", "orlentis-2025-03-10.log", "notes.log",
                            "orlentis-2025-03-01.txt", "other-2025-03-01.log"};
    for (const QString& name : names)
        writeFile(directory + u'/' + name, "x\n");
    clock->set(utc(2025, 3, 10, 0, 30));
    makeWriter()->configure(directory);
    QStringList remaining = QDir(directory).entryList(QDir::Files);
    remaining.sort();
    EXPECT_EQ(remaining, (QStringList{"notes.log", "orlentis-2025-03-01.txt", "orlentis-2025-03-08.log",
                                      "orlentis-2025-03-09.log", "orlentis-2025-03-10.log", "other-2025-03-01.log"}));
}

TEST_F(FileLogWriterTest, SwitchesItselfOffOneDayAfterSwitchingOn)
{
    auto writer = makeWriter();
    writer->configure(directory);
    const Date switchedOn = clock->now();
    writer->setEnabled(true);
    EXPECT_EQ(writer->enabledAt(), switchedOn);
    EXPECT_EQ(defaults->doubleValue(FileLogWriter::enabledAtKey), switchedOn.secondsSinceReferenceDate());

    clock->advance(86'400);
    writer->write(QStringLiteral("last"));
    drain(*writer);
    clock->advance(1);
    writer->write(QStringLiteral("too late"));
    const QStringList files = writer->savedLogFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(readAll(files[0]), QStringLiteral("last\n"));
    EXPECT_FALSE(writer->isEnabled());
    EXPECT_EQ(writer->enabledAt(), std::nullopt);
    EXPECT_EQ(defaults->boolValue(FileLogWriter::enabledKey), false);
    EXPECT_FALSE(defaults->value(FileLogWriter::enabledAtKey).has_value());

    // Reading the switch also switches off; switching on again restarts the day.
    writer->setEnabled(true);
    clock->advance(86'000);
    writer->setEnabled(true);
    clock->advance(86'000);
    EXPECT_TRUE(writer->isEnabled());
    clock->advance(401);
    EXPECT_FALSE(writer->isEnabled());
    EXPECT_FALSE(defaults->value(FileLogWriter::enabledAtKey).has_value());
}

TEST_F(FileLogWriterTest, StoredStateSurvivesRestarts)
{
    struct Case {
        std::optional<double> storedAt;
        std::optional<Date> enabledAt;
        bool enabledTenDaysLater;
    };
    const Date now = clock->now();
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},
        {0, std::nullopt, true},
        {-5, std::nullopt, true},
        {now.secondsSinceReferenceDate(), now, false},
    };
    for (const Case& c : cases) {
        clock->set(now);
        defaults->setValue(FileLogWriter::enabledKey, DefaultsDatabase::Value::fromBool(true));
        if (c.storedAt)
            defaults->setValue(FileLogWriter::enabledAtKey, DefaultsDatabase::Value::fromDouble(*c.storedAt));
        else
            defaults->remove(FileLogWriter::enabledAtKey);
        auto writer = makeWriter();
        EXPECT_EQ(writer->enabledAt(), c.enabledAt);
        clock->advance(10 * 86'400);
        EXPECT_EQ(writer->isEnabled(), c.enabledTenDaysLater);
    }
    defaults->remove(FileLogWriter::enabledKey);
    EXPECT_FALSE(makeWriter()->isEnabled());
}

TEST_F(FileLogWriterTest, RollsOverAtLocalMidnightAndAppendsToExistingFiles)
{
    QDir().mkpath(directory);
    writeFile(filePath(QStringLiteral("2025-03-11")), "earlier run\n");
    // 23:59:59 in a zone one hour ahead of UTC.
    clock->set(utc(2025, 3, 10, 22, 59, 59));
    auto writer = makeWriter(QTimeZone(3600));
    writer->configure(directory);
    writer->setEnabled(true);
    writer->write(QStringLiteral("before midnight"));
    drain(*writer);
    clock->advance(2);
    writer->write(QStringLiteral("after midnight"));
    EXPECT_EQ(writer->savedLogFiles(),
              (QStringList{filePath(QStringLiteral("2025-03-10")), filePath(QStringLiteral("2025-03-11"))}));
    EXPECT_EQ(readAll(filePath(QStringLiteral("2025-03-10"))), QStringLiteral("before midnight\n"));
    EXPECT_EQ(readAll(filePath(QStringLiteral("2025-03-11"))), QStringLiteral("earlier run\nafter midnight\n"));
}

TEST_F(FileLogWriterTest, DropsLinesWhileUnconfiguredOrSwitchedOff)
{
    auto writer = makeWriter();
    writer->setEnabled(true);
    writer->write(QStringLiteral("before configure"));
    EXPECT_EQ(writer->savedLogFiles(), QStringList());
    EXPECT_EQ(writer->logDirectory(), std::nullopt);

    writer->configure(directory);
    EXPECT_EQ(writer->logDirectory(), directory);
    writer->setEnabled(false);
    writer->write(QStringLiteral("while off"));
    EXPECT_EQ(writer->savedLogFiles(), QStringList());
    EXPECT_FALSE(QFile::exists(filePath(QStringLiteral("2025-03-10"))));
}

TEST_F(FileLogWriterTest, ListsRegularLogFilesOnlyAndKeepsThemPrivate)
{
    const mode_t previous = ::umask(022);
    auto writer = makeWriter();
    writer->configure(directory);
    ::umask(previous);
    EXPECT_EQ(permissions(test::temporaryHome() + QStringLiteral("/cache/Orlentis")), 0700);
    EXPECT_EQ(permissions(directory), 0700);

    writeFile(directory + QStringLiteral("/b.log"), "b");
    writeFile(directory + QStringLiteral("/a.log"), "a");
    writeFile(directory + QStringLiteral("/notes.txt"), "n");
    QDir(directory).mkdir(QStringLiteral("folder.log"));
    QFile::link(directory + QStringLiteral("/a.log"), directory + QStringLiteral("/link.log"));
    writer->setEnabled(true);
    writer->write(QStringLiteral("queued"));
    const QString own = filePath(QStringLiteral("2025-03-10"));
    EXPECT_EQ(writer->savedLogFiles(),
              (QStringList{directory + QStringLiteral("/a.log"), directory + QStringLiteral("/b.log"), own}));
    EXPECT_EQ(readAll(own), QStringLiteral("queued\n"));
    EXPECT_EQ(permissions(own), 0600);
}

TEST_F(FileLogWriterTest, AnOpenLogFolderIsTightened)
{
    ASSERT_TRUE(QDir().mkpath(directory));
    ASSERT_EQ(::chmod(QFile::encodeName(directory).constData(), 0755), 0);
    auto writer = makeWriter();
    writer->configure(directory);
    EXPECT_EQ(permissions(directory), 0700);
}

TEST_F(FileLogWriterTest, WritersSharingAFileNeverOverwriteEachOther)
{
    // Two writers stand for two processes: each has its own descriptor and queue thread.
    auto first = makeWriter();
    auto second = makeWriter();
    for (auto* writer : {first.get(), second.get()}) {
        writer->configure(directory);
        writer->setEnabled(true);
    }
    constexpr int kLines = 500;
    std::thread other([&] {
        for (int i = 0; i < kLines; ++i)
            second->write(QStringLiteral("second %1 ").arg(i) + QString(100, u'y'));
    });
    for (int i = 0; i < kLines; ++i)
        first->write(QStringLiteral("first %1 ").arg(i) + QString(100, u'x'));
    other.join();
    first->savedLogFiles();
    second->savedLogFiles();

    QStringList lines = readAll(filePath(QStringLiteral("2025-03-10"))).split(u'\n');
    ASSERT_EQ(lines.takeLast(), QString());
    ASSERT_EQ(lines.size(), 2 * kLines);
    QSet<QString> expected;
    for (int i = 0; i < kLines; ++i) {
        expected.insert(QStringLiteral("first %1 ").arg(i) + QString(100, u'x'));
        expected.insert(QStringLiteral("second %1 ").arg(i) + QString(100, u'y'));
    }
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()), expected);
}

TEST_F(FileLogWriterTest, MirrorsLinesToStandardOutput)
{
    SinkReset reset;
    auto writer = makeWriter();
    FileLogWriter::setConsoleMirroringEnabled(true);
    ::testing::internal::CaptureStdout();
    writer->sink()(Level::warning, QStringLiteral("nimbra.RTSP"), QStringLiteral("mirrored"));
    FileLogWriter::setConsoleMirroringEnabled(false);
    writer->sink()(Level::warning, QStringLiteral("nimbra.RTSP"), QStringLiteral("not mirrored"));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "[WARNING] [nimbra.RTSP] 2025-03-10 12:00:00.000000+0000 mirrored\n");
}

TEST(AppLogConfigure, SetsUpTheSharedWriterInTheCachesFolder)
{
    SinkReset reset;
    const QString expected = test::temporaryHome() + QStringLiteral("/cache/Orlentis/Logs");
    ASSERT_EQ(AppLog::defaultLogDirectory(), expected);
    AppLog::configure();
    EXPECT_EQ(FileLogWriter::shared().logDirectory(), expected);
    EXPECT_EQ(permissions(expected), 0700);
    const auto entries = nimbra::NimbraLogger::diagnosticEntries(1);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].category, QStringLiteral("nimbra.Orlentis"));
    EXPECT_TRUE(entries[0].message.endsWith(QStringLiteral("configure() \u2192 Orlentis logging configured at ") + expected))
        << entries[0].message.toStdString();
}

TEST(AppLogConfigure, LogFolderFollowsTheCacheHome)
{
    const QString home = test::temporaryHome();
    struct Case {
        std::optional<QString> cacheHome;
        std::optional<QString> homeFolder;
        QString expected;
    };
    const Case cases[] = {
        {home + QStringLiteral("/c/"), home, home + QStringLiteral("/c/Orlentis/Logs")},
        {std::nullopt, home, home + QStringLiteral("/.cache/Orlentis/Logs")},
        {QStringLiteral("relative/cache"), home, home + QStringLiteral("/.cache/Orlentis/Logs")},
        {std::nullopt, std::nullopt, QDir::tempPath() + QStringLiteral("/Orlentis/Logs")},
    };
    for (const Case& c : cases) {
        c.cacheHome ? qputenv("XDG_CACHE_HOME", c.cacheHome->toUtf8()) : qunsetenv("XDG_CACHE_HOME");
        c.homeFolder ? qputenv("HOME", c.homeFolder->toUtf8()) : qunsetenv("HOME");
        EXPECT_EQ(AppLog::defaultLogDirectory(), c.expected);
    }
}

} // namespace

// A switch the settings refuse (a full disk) stays as stored, and the caller hears why.
TEST_F(FileLogWriterTest, ASwitchTheSettingsRefuseStaysAsStored)
{
    test::fillToLimit(*defaults);
    auto writer = makeWriter();
    const auto switched = writer->setEnabled(true);
    ASSERT_FALSE(switched);
    EXPECT_EQ(switched.error(), QStringLiteral("The settings could not be saved because the disk is full."));
    EXPECT_FALSE(writer->isEnabled());
    EXPECT_FALSE(writer->enabledAt());
    EXPECT_FALSE(makeWriter()->isEnabled()) << "nothing was stored";

    defaults->limitPageCount(1 << 30);
    ASSERT_TRUE(writer->setEnabled(true));
    EXPECT_TRUE(writer->isEnabled());
}
