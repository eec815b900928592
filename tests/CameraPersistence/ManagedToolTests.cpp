// orlentis-managed export as a person runs it, in the test's home folder.

#include "CameraPersistence/EnterpriseDeploymentExport.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedAppSettings.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "Platform/DefaultsDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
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
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orlentis-managed");
}

struct ToolRun {
    int exitCode = -1;
    QJsonObject json;
    QString errors;
};

ToolRun runTool(const QStringList& arguments, QString* output = nullptr, const std::optional<QByteArray>& input = {})
{
    ToolRun run;
    QProcess tool;
    tool.start(toolPath(), arguments);
    if (input) {
        tool.write(*input);
        tool.closeWriteChannel();
    }
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    const QByteArray standardOutput = tool.readAllStandardOutput();
    if (output)
        *output = QString::fromUtf8(standardOutput);
    run.json = QJsonDocument::fromJson(standardOutput).object();
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

ToolRun exportTo(const QString& url, const QString& folder, const QString& token = QStringLiteral("t0ken"))
{
    return runTool({QStringLiteral("export"), QStringLiteral("--url"), url, QStringLiteral("--token"), token,
                    QStringLiteral("--out"), folder});
}

// What a managed computer says of a managed file that holds `token`.
QString refusalOfToken(const QString& token)
{
    const auto read = ManagedSettingsInterpreter::read(QJsonObject{{QStringLiteral("EnrollmentToken"), token}});
    return read.refusal ? read.refusal->rule : QString();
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
    const QString file = out.filePath(QStringLiteral("a-file"));
    {
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    const QString url = QStringLiteral("https://mdm.example.test/orlentis.json");
    const struct {
        const char* name;
        QString url;
        QString folder;
        QString sentence;
        QString token = QStringLiteral("t0ken");
    } refusals[] = {
        {"an http address", QStringLiteral("http://mdm.example.test/orlentis.json"), out.path(),
         QStringLiteral("The configuration URL must be an https address")},
        {"a missing folder", url, missing, missing},
        {"a file for the folder", url, file,
         QStringLiteral("%1 is a file, and --out takes the folder to write them into, such as %2.").arg(file, out.path())},
        // Tokens a managed computer refuses, refused for its own reason.
        {"a token with a space", url, out.path(), refusalOfToken(QStringLiteral("a b")), QStringLiteral("a b")},
        {"a token with a $", url, out.path(), refusalOfToken(QStringLiteral("a$b")), QStringLiteral("a$b")},
        {"a token of 201 letters", url, out.path(), refusalOfToken(QString(201, u'a')), QString(201, u'a')},
        {"an empty token", url, out.path(), refusalOfToken(QString()), QString()},
    };
    for (const auto& c : refusals) {
        ASSERT_FALSE(c.sentence.isEmpty()) << c.name << ": a managed computer refuses it";
        const ToolRun run = exportTo(c.url, c.folder, c.token);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.errors.contains(c.sentence)) << c.name << ": " << run.errors.toStdString();
        // One JSON object on standard output, a refusal too.
        EXPECT_EQ(run.json.value(QStringLiteral("ok")), QJsonValue(false)) << c.name;
        EXPECT_TRUE(run.json.value(QStringLiteral("error")).toString().contains(c.sentence)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(DefaultsDatabase::standardPath())) << c.name << ": no profile store is made";
        EXPECT_FALSE(QFileInfo::exists(missing)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(out.filePath(EnterpriseDeploymentExport::managedFileName))) << c.name;
    }

    const ToolRun written = exportTo(url, out.path());
    ASSERT_EQ(written.exitCode, 0) << written.errors.toStdString();
    const QString message = written.json.value(QStringLiteral("message")).toString();
    EXPECT_EQ(message, EnterpriseDeploymentExport::installMessage);
    EXPECT_TRUE(message.contains(QStringLiteral("/etc/orlentis/managed.json"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Jamf"))) << message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out.filePath(EnterpriseDeploymentExport::configurationFileName)));
}

// What the export tells a Linux administrator to use is what it writes: a managed file that a
// computer accepts once its room is set, with --help saying what every key holds; the warning
// names every kind of secret the document carries.
TEST(ManagedTool, WritesTheManagedFileItsMessageNamesAndHelpSaysWhatEachKeyHolds)
{
    if (!QFileInfo::exists(toolPath()))
        GTEST_SKIP() << "orlentis-managed is not part of this build";
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString url = QStringLiteral("https://mdm.example.test/orlentis.json");
    const ToolRun written = exportTo(url, out.path());
    ASSERT_EQ(written.exitCode, 0) << written.errors.toStdString();
    for (const char* secret : {"camera passwords", "UniFi Protect", "Rhombus", "enrollment token"})
        EXPECT_TRUE(written.errors.contains(QLatin1String(secret))) << secret << ": " << written.errors.toStdString();
    const QString message = written.json.value(QStringLiteral("message")).toString();
    EXPECT_TRUE(message.contains(QStringLiteral("orlentis-managed.json"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\"Room\""))) << message.toStdString();
    EXPECT_EQ(written.json.value(QStringLiteral("managedFile")).toString(), out.filePath(QStringLiteral("orlentis-managed.json")));
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("orlentis-jamf.plist"))));

    QFile file(out.filePath(QStringLiteral("orlentis-managed.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject managed = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(ManagedSettingsInterpreter::read(managed).kind, ManagedSettingsRead::Kind::accepted) << "as written";
    managed.insert(QStringLiteral("Room"), QStringLiteral("Lobby"));
    const ManagedSettingsRead read = ManagedSettingsInterpreter::read(managed);
    ASSERT_EQ(read.kind, ManagedSettingsRead::Kind::accepted);
    EXPECT_EQ(read.settings.configurationURL, url);
    EXPECT_EQ(read.settings.enrollmentToken, QStringLiteral("t0ken"));
    EXPECT_EQ(read.settings.room, QStringLiteral("Lobby"));
    EXPECT_EQ(read.settings.role, ManagedDeviceRole::viewer);

    QString help;
    const ToolRun helped = runTool({QStringLiteral("--help")}, &help);
    EXPECT_EQ(helped.exitCode, 0) << helped.errors.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("/etc/orlentis/managed.json"))) << help.toStdString();
    for (const QString& key : ManagedSettingsInterpreter::acceptedKeys())
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + key + QStringLiteral(": "))) << key.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("compares it with nothing on this computer"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("the name of the camera group this computer plays"))) << help.toStdString();
}

// A document handed over a pipe reads as the same document in a file does: a pipe can be read
// only once, so nothing may seek back in it.
TEST(ManagedTool, ValidateReadsADocumentFromAPipeAsFromAFile)
{
    if (!QFileInfo::exists(toolPath()))
        GTEST_SKIP() << "orlentis-managed is not part of this build";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray cameras =
        R"([{"id":"11111111-1111-4111-8111-111111111111","name":"Lobby","kind":"rtsp","endpoint":"rtsp://127.0.0.1/a"}])";
    const QByteArray document = QJsonDocument(QJsonObject{
        {"formatVersion", 1}, {"schemaVersion", 2}, {"spaceName", "Home"}, {"capturedAt", 0},
        {"entries", QJsonArray{QJsonObject{{"key", "camera.records.v1"}, {"data", QString::fromLatin1(cameras.toBase64())}}}},
    }).toJson();
    const QString path = folder.filePath(QStringLiteral("orlentis-configuration.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();

    const ToolRun fromFile = runTool({QStringLiteral("validate"), path});
    const ToolRun fromPipe = runTool({QStringLiteral("validate"), QStringLiteral("/dev/stdin")}, nullptr, document);
    // "-" is standard input, as for other command-line tools.
    const ToolRun fromDash = runTool({QStringLiteral("validate"), QStringLiteral("-")}, nullptr, document);
    for (const ToolRun* run : {&fromFile, &fromPipe, &fromDash}) {
        EXPECT_EQ(run->exitCode, 0) << run->errors.toStdString();
        EXPECT_TRUE(run->json.value(QStringLiteral("ok")).toBool()) << QJsonDocument(run->json).toJson().toStdString();
        EXPECT_EQ(run->json.value(QStringLiteral("wireSHA256")).toString(),
                  QString::fromLatin1(QCryptographicHash::hash(document, QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(run->errors, QString());
    }
    EXPECT_EQ(fromPipe.json, fromFile.json);
    EXPECT_EQ(fromDash.json, fromFile.json);

    // A file that cannot be read is one JSON object too, naming it.
    const QString missing = folder.filePath(QStringLiteral("no-such-document.json"));
    const ToolRun unread = runTool({QStringLiteral("validate"), missing});
    EXPECT_EQ(unread.exitCode, 2);
    EXPECT_EQ(unread.json.value(QStringLiteral("ok")), QJsonValue(false)) << QJsonDocument(unread.json).toJson().toStdString();
    EXPECT_TRUE(unread.json.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("Cannot read ") + missing))
        << QJsonDocument(unread.json).toJson().toStdString();
    EXPECT_TRUE(unread.json.value(QStringLiteral("wireSHA256")).isNull());
    EXPECT_TRUE(unread.errors.contains(missing)) << unread.errors.toStdString();
}

// A refused export of a large library names the record and what is wrong with it, and quotes no
// part of an address that may hold a secret.
TEST(ManagedTool, ExportRefusalNamesTheCameraAndWhatIsWrong)
{
    if (!QFileInfo::exists(toolPath()))
        GTEST_SKIP() << "orlentis-managed is not part of this build";
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    {
        auto database = DefaultsDatabase::open(DefaultsDatabase::standardPath());
        ASSERT_TRUE(database.has_value());
        auto store = std::make_shared<OfflineDefaultsStore>(*database);
        SpaceRegistry registry(store, std::nullopt, std::nullopt);
        QList<CameraRecord> cameras;
        for (int index = 1; index <= 43; ++index) {
            CameraRecord camera;
            camera.id = QUuid::createUuid();
            camera.name = QStringLiteral("Camera %1").arg(index);
            camera.kind = CameraConnectionKind::rtsp;
            camera.endpoint = QStringLiteral("rtsp://10.0.0.%1:554/live/s3cret-path").arg(index);
            cameras.append(camera);
        }
        // An ONVIF camera given its stream's address instead of its device's.
        cameras[36].name = QStringLiteral("Loading Dock");
        cameras[36].kind = CameraConnectionKind::onvif;
        ASSERT_TRUE(registry.activeStore().setSynchronously(cameras, LibraryKeys::cameraRecords(), SpaceTier::shared));
    }
    const ToolRun run = exportTo(QStringLiteral("https://mdm.example.test/orlentis.json"), out.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral(
        "The configuration has an invalid endpoint: the ONVIF camera \"Loading Dock\" has an address with the scheme "
        "\"rtsp\"; it needs http or https.")))
        << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("s3cret"))) << run.errors.toStdString();
    EXPECT_EQ(run.json.value(QStringLiteral("ok")), QJsonValue(false));
    EXPECT_TRUE(run.json.value(QStringLiteral("error")).toString().contains(QStringLiteral("\"Loading Dock\"")))
        << QJsonDocument(run.json).toJson().toStdString();
    EXPECT_FALSE(QJsonDocument(run.json).toJson().contains("s3cret"));
}
