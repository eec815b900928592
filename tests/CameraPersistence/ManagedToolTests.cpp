// orlentis-managed export as a person runs it, in the test's home folder.

#include "CameraPersistence/EnterpriseDeploymentExport.h"
#include "Platform/DefaultsDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// Built beside the test binary.
QString toolPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orlentis-managed");
}

struct ToolRun {
    int exitCode = -1;
    QJsonObject json;
    QString errors;
};

ToolRun exportTo(const QString& url, const QString& folder)
{
    ToolRun run;
    QProcess tool;
    tool.start(toolPath(),
               {QStringLiteral("export"), QStringLiteral("--url"), url, QStringLiteral("--token"), QStringLiteral("t0ken"),
                QStringLiteral("--out"), folder});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    run.json = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

} // namespace

// Refused runs say what is wrong, naming the folder, and leave no profile store behind; a written
// export tells how a Linux computer receives the configuration.
TEST(ManagedTool, ExportSaysWhereAndHowAndRefusesWithoutAProfileLeftBehind)
{
    if (!QFileInfo::exists(toolPath()))
        GTEST_SKIP() << "orlentis-managed is not part of this build";
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString missing = out.filePath(QStringLiteral("no-such-folder"));
    const QString url = QStringLiteral("https://mdm.example.test/orlentis.json");
    const struct {
        const char* name;
        QString url;
        QString folder;
        QString sentence;
    } refusals[] = {
        {"an http address", QStringLiteral("http://mdm.example.test/orlentis.json"), out.path(),
         QStringLiteral("The configuration URL must be an https address")},
        {"a missing folder", url, missing, missing},
    };
    for (const auto& c : refusals) {
        const ToolRun run = exportTo(c.url, c.folder);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.errors.contains(c.sentence)) << c.name << ": " << run.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(DefaultsDatabase::standardPath())) << c.name << ": no profile store is made";
        EXPECT_FALSE(QFileInfo::exists(missing)) << c.name;
    }

    const ToolRun written = exportTo(url, out.path());
    ASSERT_EQ(written.exitCode, 0) << written.errors.toStdString();
    const QString message = written.json.value(QStringLiteral("message")).toString();
    EXPECT_EQ(message, EnterpriseDeploymentExport::installMessage);
    EXPECT_TRUE(message.contains(QStringLiteral("/etc/orlentis/managed.json"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Jamf"))) << message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out.filePath(EnterpriseDeploymentExport::configurationFileName)));
}
