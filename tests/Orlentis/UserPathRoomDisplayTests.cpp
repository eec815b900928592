// The application as it ships (UserPathSupport.h) as a room display: the managed file is the test's
// (the computer's own lies outside the test) and the configuration server a local HTTPS fake whose
// certificate the download trusts. What the display says when a fetch fails, that it plays on past
// a managed file it refuses, and that its group's layout controls are off with the reason.

#include "UserPathSupport.h"

#include "Orlentis/AccountModelService.h"
#include "Orlentis/ShellServices.h"
#include "OrlentisManaged/ManagedAccount.h"
#include "OrlentisManaged/ManagedConfigurationController.h"
#include "OrlentisManaged/ManagedSnapshotDownload.h"
#include "Support/FakeServiceServer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// One RTSP camera (nothing answers at its address) in a group "Lobby", as an export writes it.
QByteArray lobbyDocument()
{
    const auto entry = [](const char* key, const QJsonArray& records) {
        return QJsonObject{{"key", key},
                           {"data", QString::fromLatin1(QJsonDocument(records).toJson(QJsonDocument::Compact).toBase64())}};
    };
    const QString camera = QStringLiteral("11111111-1111-4111-8111-111111111111");
    const QJsonArray cameras{QJsonObject{{"id", camera}, {"name", "Front Door"}, {"kind", "rtsp"},
                                         {"endpoint", "rtsp://127.0.0.1:9/a"}}};
    const QJsonArray groups{QJsonObject{
        {"id", "22222222-2222-4222-8222-111111111111"},
        {"name", "Lobby"},
        {"entries", QJsonArray{QJsonObject{{"id", "33333333-3333-4333-8333-111111111111"}, {"cameraID", camera}}}}}};
    return QJsonDocument(QJsonObject{{"formatVersion", 1},
                                     {"schemaVersion", 2},
                                     {"spaceName", "Office"},
                                     {"capturedAt", 0},
                                     {"entries", QJsonArray{entry("camera.records.v1", cameras),
                                                            entry("camera.groups.v1", groups)}}})
        .toJson();
}

void writeManaged(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755);
    QFile file(path + QStringLiteral(".new"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(file.fileName()).constData(), 0644);
    // Replaced as configuration tools do, by a rename.
    ASSERT_TRUE(::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
}

QLabel* label(const QString& objectName) { return UserPathApp::waitFor<QLabel>(objectName, 20000); }

} // namespace

TEST(UserPath, TheRoomDisplaySaysWhyItCannotPlayAndPlaysOnPastARefusedManagedFile)
{
    if (!test::userPathProcess())
        return;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto certificate = TestCertificate::make(folder.path());
    ASSERT_TRUE(certificate);
    FakeServiceServer server(certificate->serverConfiguration);
    server.enqueue(FakeAnswer{.status = 500, .body = {}});
    // The document after Retry comes slowly: long enough to press Retry again while it arrives.
    server.enqueue(FakeAnswer{.status = 200, .body = lobbyDocument(), .dripIntervalMs = 4});
    server.setFallback(FakeAnswer{.status = 200, .body = lobbyDocument()});
    const QString managedFile = folder.path() + QStringLiteral("/etc/orlentis/managed.json");
    QJsonObject managed{{"ConfigurationURL", server.baseURL().toString() + QStringLiteral("/orlentis-configuration.json")},
                        {"EnrollmentToken", "tok123"},
                        {"Room", "Lobby"},
                        {"Role", "viewer"}};
    writeManaged(managedFile, QJsonDocument(managed).toJson());

    QSslConfiguration anchored = QSslConfiguration::defaultConfiguration();
    anchored.setCaCertificates({certificate->certificate});
    UserPathApp::Options options;
    options.services = [&](ShellServices& services) {
        // The standard controller over the test's managed file and trusting the fake's certificate.
        auto& account = static_cast<AccountModelService&>(*services.account);
        auto* managedAccount = new AccountModelManagedAccount(account.model());
        ManagedConfigurationController::Environment environment;
        environment.account = managedAccount;
        environment.source = ManagedDictionarySource{.path = managedFile, .trustedOwner = ::getuid()};
        environment.feedback = ManagedFeedbackSink(folder.path() + QStringLiteral("/managed-feedback.json"));
        environment.fetch = [anchored](QUrl url) {
            return ManagedSnapshotDownload::fetch(std::move(url), ManagedSnapshotDownload::Options{.tls = anchored});
        };
        auto controller = std::make_unique<ManagedConfigurationController>(std::move(environment));
        managedAccount->setParent(controller.get());
        services.managed = std::move(controller);
    };
    UserPathApp shell(options);

    // The first answer is a 500: the page says so, with advice for a failing server.
    QLabel* lastStatus = label(QStringLiteral("managedStatusValue3"));
    ASSERT_TRUE(lastStatus);
    ASSERT_TRUE(waitUntil([&] { return lastStatus->text().contains(QStringLiteral("answered 500 (Internal Server Error)")); },
                          20000))
        << lastStatus->text().toStdString();
    EXPECT_TRUE(lastStatus->text().contains(QStringLiteral("Check the server and its log"))) << lastStatus->text().toStdString();
    // A screen reader reaches the sentence: it is the value's name, not its caption.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(lastStatus);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->text(QAccessible::Name), lastStatus->text());

    // Retry, pressed from the keyboard, fetches the document: the room's group plays. While the
    // fetch is under way Retry is off but keeps the focus (Qt would hand it on to no control a
    // person chose), and pressing it, by key or pointer, opens no second connection.
    auto* retry = UserPathApp::waitFor<QAbstractButton>(QStringLiteral("managedStatusRetry"));
    ASSERT_TRUE(retry);
    ASSERT_TRUE(pressFromKeyboard(retry));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }, 20000));
    QAccessibleInterface* readRetry = QAccessible::queryAccessibleInterface(retry);
    ASSERT_TRUE(readRetry);
    EXPECT_TRUE(waitUntil([&] { return readRetry->state().disabled; }, 5000));
    EXPECT_EQ(focusedControlName(), QStringLiteral("managedStatusRetry"));
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(retry, Qt::Key_Space);
        QTest::mouseClick(retry, Qt::LeftButton);
    }
    QWidget* mosaic = UserPathApp::waitFor(QStringLiteral("managedMosaic"), 20000);
    ASSERT_TRUE(mosaic);
    EXPECT_EQ(server.requests().size(), 2);

    // Its layout is the organization's: the menu offers nothing that would fail to save.
    const QString reason = QStringLiteral("This computer's organization manages this group, so its layout is set there.");
    auto* menu = mosaic->findChild<QMenu*>(QStringLiteral("groupOptionsMenu"));
    ASSERT_TRUE(menu);
    auto* scales = menu->findChild<QMenu*>(QStringLiteral("groupScaleMenu"));
    auto* reset = menu->findChild<QAction*>(QStringLiteral("resetLayoutAction"));
    ASSERT_TRUE(scales && reset);
    EXPECT_FALSE(scales->menuAction()->isEnabled());
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_EQ(reset->toolTip(), reason);

    // A managed file with a serial the rule refuses: the same mosaic plays on, and says why.
    QPointer<QWidget> playing(mosaic);
    managed.insert(QStringLiteral("SerialNumber"), QStringLiteral("S8-0001"));
    writeManaged(managedFile, QJsonDocument(managed).toJson());
    QWidget* notice = UserPathApp::waitFor(QStringLiteral("managedRefusalNotice"), 20000);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->accessibleDescription().contains(QStringLiteral("\"SerialNumber\"")))
        << notice->accessibleDescription().toStdString();
    EXPECT_TRUE(playing && playing->isVisible());

    // The file mended: the notice goes, the mosaic stays.
    managed.remove(QStringLiteral("SerialNumber"));
    writeManaged(managedFile, QJsonDocument(managed).toJson());
    EXPECT_TRUE(waitUntil([&] { return !notice->isVisible(); }, 20000));
    EXPECT_TRUE(playing && playing->isVisible());
    EXPECT_TRUE(shell.quit());
}
