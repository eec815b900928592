// orlentis-support as a person runs it: in the test's home folder, with or without a profile.

#include "CameraSupport/FileLogWriter.h"
#include "NimbraCore/Date.h"
#include "OrlentisAccounts/SupportArchive.h"
#include "Platform/DefaultsDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace orlentis;

namespace {

// Built beside the test binary.
QString toolPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orlentis-support");
}

struct ToolRun {
    int exitCode = -1;
    QJsonObject json;
    QByteArray output;
};

ToolRun pack(const QStringList& arguments)
{
    ToolRun run;
    QProcess tool;
    tool.start(toolPath(), QStringList{QStringLiteral("pack")} + arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    run.output = tool.readAllStandardOutput();
    run.json = QJsonDocument::fromJson(run.output).object();
    return run;
}

QByteArray archiveBytes(const ToolRun& run)
{
    QFile file(run.json.value(QStringLiteral("archive")).toString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The report states the profile's diagnostic logging, as the app's form does; a profile-less
// machine reads as off and gets no profile from it.
TEST(SupportTool, TheReportSaysWhetherTheProfileHasDiagnosticLoggingOn)
{
    if (!QFileInfo::exists(toolPath()))
        GTEST_SKIP() << "orlentis-support is not part of this build";
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    const nimbra::Date now = nimbra::Date::now();
    const struct {
        const char* name;
        std::optional<bool> enabled; // none: no profile at all
        double hoursAgo;
        bool on;
    } cases[] = {
        {"no profile", std::nullopt, 0, false},
        {"switched on an hour ago", true, 1, true},
        {"switched off", false, 1, false},
        {"switched on two days ago, so off", true, 48, false},
    };
    for (const auto& c : cases) {
        DefaultsDatabase::resetStandard();
        QDir(QFileInfo(DefaultsDatabase::standardPath()).path()).removeRecursively();
        if (c.enabled) {
            const auto defaults = DefaultsDatabase::standard();
            ASSERT_TRUE(defaults);
            const nimbra::Date since = now.addingSeconds(-c.hoursAgo * 3600);
            ASSERT_TRUE(defaults->apply(
                {{FileLogWriter::enabledKey, DefaultsDatabase::Value::fromBool(*c.enabled)},
                 {FileLogWriter::enabledAtKey, DefaultsDatabase::Value::fromDouble(since.secondsSinceReferenceDate())}}));
        }
        DefaultsDatabase::resetStandard();
        const ToolRun run = pack({QStringLiteral("--logs"), logs.path()});
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.output.constData();
        const QByteArray archive = archiveBytes(run);
        EXPECT_EQ(archive.contains("Diagnostic logging: on since "), c.on) << c.name;
        EXPECT_EQ(archive.contains("Diagnostic logging: off"), !c.on) << c.name;
        EXPECT_EQ(QFileInfo::exists(DefaultsDatabase::standardPath()), c.enabled.has_value()) << c.name;
        SupportArchive::remove(run.json.value(QStringLiteral("archive")).toString());
    }
}

// A logs folder that is not there is a mistake in the command, not an empty pack.
TEST(SupportTool, RefusesALogsFolderThatDoesNotExist)
{
    if (!QFileInfo::exists(toolPath()))
        GTEST_SKIP() << "orlentis-support is not part of this build";
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString missing = parent.filePath(QStringLiteral("no-such-logs"));
    const ToolRun run = pack({QStringLiteral("--logs"), missing});
    EXPECT_EQ(run.exitCode, 1) << run.output.constData();
    EXPECT_FALSE(run.json.contains(QStringLiteral("archive"))) << run.output.constData();
    EXPECT_TRUE(run.json.value(QStringLiteral("error")).toString().contains(missing)) << run.output.constData();
}
