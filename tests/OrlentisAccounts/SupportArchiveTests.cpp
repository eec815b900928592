#include "OrlentisAccounts/SupportArchive.h"

#include "CameraSupport/FileLogWriter.h"
#include "OrlentisAccounts/DiagnosticEmail.h"
#include "OrlentisAccounts/LogTimeframe.h"
#include "OrlentisAccounts/SavedLogReader.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orlentis;
using nimbra::Date;

namespace {

const Date kArchiveNow = Date::fromSecondsSinceReferenceDate(818'910'000); // 2026-12-14 UTC, whole second

QByteArray stamp(Date date) { return FileLogWriter::logTimestamp(date, QTimeZone::utc()).toUtf8(); }

QByteArray line(Date date, const QByteArray& message) { return "[INFO] [test] " + stamp(date) + " " + message + "\n"; }

QString writeLog(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray("exit ") + QByteArray::number(process.exitCode()) + process.readAllStandardError();
    return process.readAllStandardOutput();
}

} // namespace

TEST(SupportLogTest, ReadsTimestampsOnlyFromWellFormedLines)
{
    const QByteArray good = "[NOTICE] [rtsp] 2026-12-14 03:04:05.123456+0100 message";
    struct Row {
        const char* name;
        QByteArray line;
        bool read;
    };
    const QList<Row> rows{
        {"well formed", good, true},
        {"empty category", "[INFO] [] 2026-12-14 03:04:05.123456+0100 m", true},
        {"lower-case level", "[info] [rtsp] 2026-12-14 03:04:05.123456+0100 m", false},
        {"no space after level", "[INFO][rtsp] 2026-12-14 03:04:05.123456+0100 m", false},
        {"cut short", "[INFO] [rtsp] 2026-12-14 03:04:05.123456+010", false},
        {"five fraction digits", "[INFO] [rtsp] 2026-12-14 03:04:05.12345+0100 m", false},
        {"letter zone", "[INFO] [rtsp] 2026-12-14 03:04:05.123456Z m", false},
        {"continuation", "  at frame 3", false},
    };
    for (const auto& row : rows) {
        TimestampReader reader;
        EXPECT_EQ(reader.read(row.line).has_value(), row.read) << row.name;
    }
    TimestampReader reader;
    const auto first = reader.read(good);
    const auto later = reader.read("[INFO] [x] 2026-12-14 03:04:05.623456+0100 m");
    ASSERT_TRUE(first && later);
    EXPECT_NEAR(later->secondsSince(*first), 0.5, 1e-6);
}

TEST(SupportLogTest, SelectsLinesOfTheRangeWithTheirContinuations)
{
    const QString folder = orlentis::test::temporaryHome() + QStringLiteral("/logs");
    const QByteArray bytes = line(kArchiveNow.addingSeconds(-7200), "old") + "old continued\n"
                             + line(kArchiveNow.addingSeconds(-60), "recent") + "recent continued\n"
                             + line(kArchiveNow.addingSeconds(60), "future") + "future continued\n"
                             + line(kArchiveNow.addingSeconds(-30), "late") + "no line feed";
    const QString path = writeLog(folder, QStringLiteral("orlentis-2026-12-14.log"), "leading continuation\n" + bytes);

    TimestampReader reader;
    const auto hour = SavedLogReader::readSavedLog(path, LogTimeframes::range(LogTimeframe::lastHour, kArchiveNow), 1 << 20, reader);
    ASSERT_TRUE(hour.has_value());
    EXPECT_EQ(hour->first, line(kArchiveNow.addingSeconds(-60), "recent") + "recent continued\n"
                               + line(kArchiveNow.addingSeconds(-30), "late"));
    EXPECT_FALSE(hour->second);

    const auto all = SavedLogReader::readSavedLog(path, LogTimeframes::range(LogTimeframe::allSaved, kArchiveNow), 1 << 20, reader);
    ASSERT_TRUE(all.has_value());
    EXPECT_TRUE(all->first.startsWith("leading continuation\n"));
    EXPECT_FALSE(all->first.contains("future"));
    EXPECT_FALSE(all->first.contains("no line feed"));
}

TEST(SupportLogTest, KeepsTheNewestLinesWithinTheBudget)
{
    const QString folder = orlentis::test::temporaryHome() + QStringLiteral("/logs");
    // Lines of exactly 50 bytes.
    const auto fifty = [](Date date) {
        const QByteArray made = line(date, "abc");
        EXPECT_EQ(made.size(), 50);
        return made;
    };
    const QString older = writeLog(folder, QStringLiteral("orlentis-2026-12-13.log"), fifty(kArchiveNow.addingSeconds(-300)));
    const QString newest = writeLog(folder, QStringLiteral("orlentis-2026-12-14.log"),
                                    fifty(kArchiveNow.addingSeconds(-30)) + fifty(kArchiveNow.addingSeconds(-20))
                                        + fifty(kArchiveNow.addingSeconds(-10)));
    const auto selection =
        SavedLogReader::collect({older, newest}, LogTimeframes::range(LogTimeframe::lastHour, kArchiveNow), 100);
    ASSERT_TRUE(selection.has_value());
    ASSERT_EQ(selection->parts.size(), 1);
    EXPECT_EQ(selection->parts.at(0).second, fifty(kArchiveNow.addingSeconds(-20)) + fifty(kArchiveNow.addingSeconds(-10)));
    EXPECT_EQ(selection->summary(), (SupportLogSummary{2, 100, true}));

    // An older file wholly before the range is not a loss.
    const QString exact = writeLog(folder, QStringLiteral("orlentis-2026-12-15.log"), fifty(kArchiveNow.addingSeconds(-5)));
    QFile olderFile(older);
    ASSERT_TRUE(olderFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(olderFile.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(kArchiveNow.secondsSince1970()) - 7200),
                                      QFileDevice::FileModificationTime));
    olderFile.close();
    const auto fits = SavedLogReader::collect({older, exact}, LogTimeframes::range(LogTimeframe::lastHour, kArchiveNow), 50);
    ASSERT_TRUE(fits.has_value());
    EXPECT_FALSE(fits->leftOutOlder);

    EXPECT_EQ(SavedLogReader::newestLines("a\nbb\nccc\n", 6), QByteArray("ccc\n"));
    EXPECT_EQ(SavedLogReader::newestLines("a\nbb\nccc\n", 7), QByteArray("bb\nccc\n"));
    EXPECT_EQ(SavedLogReader::newestLines("abc", 2), QByteArray());
}

TEST(SupportLogTest, TimeframesAndRanges)
{
    EXPECT_EQ(LogTimeframes::fromRawValue(u"last15Minutes"), LogTimeframe::last15Minutes);
    EXPECT_EQ(LogTimeframes::fromRawValue(u"Last hour"), std::nullopt);
    EXPECT_EQ(LogTimeframes::fromRawValue(u""), std::nullopt);
    const auto range = LogTimeframes::range(LogTimeframe::last4Hours, kArchiveNow);
    EXPECT_EQ(range.start, kArchiveNow.addingSeconds(-14'400));
    EXPECT_TRUE(range.contains(*range.start) && range.contains(range.end));
    EXPECT_FALSE(range.contains(range.end.addingSeconds(1e-3)));
    EXPECT_FALSE(LogTimeframes::range(LogTimeframe::allSaved, kArchiveNow).start.has_value());
}

TEST(SupportArchiveTest, PacksARedactedReportAndTheDaysOldestFirstIntoAPrivateFolder)
{
    const QString folder = orlentis::test::temporaryHome() + QStringLiteral("/logs");
    writeLog(folder, QStringLiteral("orlentis-2026-12-14.log"),
             line(kArchiveNow.addingSeconds(-10), "open rtsp://admin:pw@10.0.0.5/live password=hunter2"));
    writeLog(folder, QStringLiteral("orlentis-2026-12-13.log"), line(kArchiveNow.addingSeconds(-20), "yesterday"));
    const auto created = SupportArchive::create(QStringLiteral("Device ID: X\nCamera http://u:p@cam/"),
                                                LogTimeframe::allSaved, kArchiveNow, SupportArchive::Logs::inFolder(folder));
    ASSERT_TRUE(created.has_value()) << created.error().toStdString();
    const QFileInfo file(created->path);
    EXPECT_EQ(file.fileName(), QStringLiteral("Orlentis-Support.zip"));
    EXPECT_TRUE(file.dir().dirName().startsWith(QStringLiteral("Orlentis-Support-")));
    // Qt's group and other bits are the low byte: none may be set.
    const auto folderMode = QFile::permissions(file.absolutePath());
    EXPECT_EQ(folderMode.toInt() & 0xFF, 0);
    EXPECT_TRUE(folderMode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(file.permissions().toInt() & 0xFF, 0);
    EXPECT_EQ(created->summary.entryCount, 2);

    const auto python = runTool(QStringLiteral("python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                                                "assert z.testzip() is None\nprint('|'.join(z.namelist()))\n"
                                                "print(z.read('report.txt').decode())"),
                                 created->path});
    ASSERT_TRUE(python.has_value());
    const QList<QByteArray> lines = python->split('\n');
    EXPECT_EQ(lines.value(0), QByteArray("report.txt|logs/orlentis-2026-12-13.log|logs/orlentis-2026-12-14.log"));
    EXPECT_TRUE(python->contains("Camera http://<redacted>@cam/"));
    EXPECT_TRUE(python->contains("Logs: all saved logs, through "));
    EXPECT_TRUE(python->contains("Diagnostic logging: off"));
    if (const auto unzip = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), created->path})) {
        EXPECT_TRUE(unzip->contains("No errors detected")) << unzip->toStdString();
    }

    const auto logs = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), created->path,
                                                       QStringLiteral("logs/orlentis-2026-12-14.log")});
    if (logs) {
        EXPECT_FALSE(logs->contains("hunter2"));
        EXPECT_FALSE(logs->contains("admin:pw"));
    }

    // remove() deletes only an archive folder of ours.
    const QString stranger = writeLog(orlentis::test::temporaryHome() + QStringLiteral("/other"),
                                      QStringLiteral("Orlentis-Support.zip"), "x");
    SupportArchive::remove(stranger);
    EXPECT_TRUE(QFileInfo::exists(stranger));
    SupportArchive::remove(created->path);
    EXPECT_FALSE(QFileInfo::exists(file.absolutePath()));
}

TEST(SupportArchiveTest, HeaderLines)
{
    const auto range = LogTimeframes::range(LogTimeframe::lastHour, kArchiveNow);
    const QString header = SupportArchive::header(LogTimeframe::lastHour, range, {57, 680, false}, std::nullopt);
    const QStringList lines = header.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Logs: last hour, from ")));
    EXPECT_EQ(lines.at(1), QStringLiteral("Log entries: 57, 680 bytes"));
    EXPECT_EQ(lines.at(2), QStringLiteral("Diagnostic logging: off"));
    EXPECT_EQ(SupportArchive::header(LogTimeframe::allSaved, range, {0, 0, true}, kArchiveNow).split(u'\n').at(1),
              QStringLiteral("Log entries: 0, 0 bytes, older entries left out to stay within 8388608 bytes"));
}

TEST(DiagnosticEmailTest, AcceptsEmptyOrPlausibleAddresses)
{
    struct Row {
        QString text;
        bool valid;
    };
    const QList<Row> rows{
        {QString(), true},
        {QStringLiteral(" \u00a0\n"), true},
        {QStringLiteral("  pat@example.com  "), true},
        {QStringLiteral("pat @example.com"), false},
        {QStringLiteral("pat\u00a0x@example.com"), false},
        {QStringLiteral("a@b@example.com"), false},
        {QStringLiteral("@example.com"), false},
        {QString(65, u'a') + QStringLiteral("@example.com"), false},
        {QString(64, u'a') + QStringLiteral("@example.com"), true},
        {QStringLiteral("pat@examplecom"), false},
        {QStringLiteral("pat@.com"), false},
        {QStringLiteral("pat@example.c"), false},
        {QStringLiteral("p@") + QString(249, u'e') + QStringLiteral(".com"), false}, // 255 units
    };
    for (const auto& row : rows)
        EXPECT_EQ(DiagnosticEmail::isValid(row.text), row.valid) << row.text.toStdString();
}
