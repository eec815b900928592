#include "CameraPersistence/EnterpriseDeploymentExport.h"
#include "CameraPersistence/ManagedSnapshotValidation.h"

#include "ManagedTestSupport.h"
#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

QString freshFolder()
{
    const QString folder = temporaryHome() + QStringLiteral("/export-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder);
    return folder;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SpaceConfigurationSnapshot standardSnapshot() { return ManagedSnapshotValidation::snapshot(standardDocument()).value(); }

TEST(EnterpriseDeploymentExport, WritesBothFilesOwnerOnlyWithTheManagedFileReadyButForItsRoom)
{
    const QString folder = freshFolder();
    const auto outcome = EnterpriseDeploymentExport::write(standardSnapshot(), "a&b<c", " HTTPS://mdm.example.test/c.json",
                                                           folder, true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, QStringLiteral("Replace the file at this URL. The computers' /etc/orlentis/managed.json already names it."));
    const QJsonObject managed = QJsonDocument::fromJson(contents(folder + "/orlentis-managed.json")).object();
    EXPECT_EQ(managed, (QJsonObject{{"ConfigurationURL", "HTTPS://mdm.example.test/c.json"}, {"EnrollmentToken", "a&b<c"},
                                    {"Room", ""}, {"Role", "viewer"}, {"AudioEnabled", false}, {"PTZEnabled", false},
                                    {"CaptureEnabled", false}, {"AutomationEnabled", false}, {"CrashReportsEnabled", false}}))
        << contents(folder + "/orlentis-managed.json").toStdString();
    // The document reads back as the same configuration.
    const auto readBack = ManagedSnapshotValidation::snapshot(contents(folder + "/orlentis-configuration.json"));
    ASSERT_TRUE(readBack);
    EXPECT_EQ(ManagedSnapshotValidation::semanticFingerprint(*readBack),
              ManagedSnapshotValidation::semanticFingerprint(standardSnapshot()));
    for (const char* name : {"/orlentis-managed.json", "/orlentis-configuration.json"}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder + name).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(EnterpriseDeploymentExport, RefusalsAndFailuresLeaveThePreviousExport)
{
    const QString folder = freshFolder();
    for (const char* url : {"http://mdm.test/c.json", "https://user@mdm.test/c.json", "https://mdm.test/c.json#x"}) {
        const auto refused = EnterpriseDeploymentExport::write(standardSnapshot(), "t", url, folder, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(std::get<EnterpriseExportError>(refused.error()), EnterpriseExportError::invalidConfigurationURL);
    }
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    ASSERT_TRUE(EnterpriseDeploymentExport::write(standardSnapshot(), "t", "https://mdm.test/c.json", folder, false));
    const QByteArray previous = contents(folder + "/orlentis-configuration.json");
    // The managed file cannot be put in place (a folder with content stands there): the earlier
    // JSON file is back and no temporary file is left.
    QFile::remove(folder + "/orlentis-managed.json");
    QDir().mkpath(folder + "/orlentis-managed.json/inside");
    const auto snapshot = ManagedSnapshotValidation::snapshot(
        document({{"camera.records.v1", json(QJsonArray{rtspCamera(kCameraA)})}})).value();
    const auto failed = EnterpriseDeploymentExport::write(snapshot, "t", "https://mdm.test/c.json", folder, false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<EnterpriseExportError>(failed.error()), EnterpriseExportError::writeFailed);
    EXPECT_EQ(contents(folder + "/orlentis-configuration.json"), previous);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"orlentis-configuration.json"});

    // Without an earlier JSON file, a failed export leaves none.
    QFile::remove(folder + "/orlentis-configuration.json");
    ASSERT_FALSE(EnterpriseDeploymentExport::write(snapshot, "t", "https://mdm.test/c.json", folder, false));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(EnterpriseDeploymentExport, RemembersOnlyAcceptedAddresses)
{
    OfflineDefaultsStore defaults(freshDatabase());
    EnterpriseDeploymentExport::rememberConfigurationURL("https://mdm.test/a.json", defaults);
    EnterpriseDeploymentExport::rememberConfigurationURL("http://mdm.test/b.json", defaults);
    EXPECT_EQ(EnterpriseDeploymentExport::rememberedConfigurationURL(defaults), QStringLiteral("https://mdm.test/a.json"));
    ASSERT_TRUE(defaults.setRawData("\"http://mdm.test/b.json\"", EnterpriseDeploymentExport::configurationURLDefaultsKey));
    EXPECT_FALSE(EnterpriseDeploymentExport::rememberedConfigurationURL(defaults));
}

} // namespace
