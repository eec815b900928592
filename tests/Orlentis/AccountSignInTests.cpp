// A person signs in through the browser, sees this computer in the account's devices, renames it
// and signs out, on the account page under Xvfb. The browser is a script installed as xdg-open that
// follows the authorization address and opens the callback with the desktop entry's Exec line:
// a second `orlentis` process hands it to this one through the single-instance socket.
#include "Orlentis/AccountModelService.h"
#include "Orlentis/SingleInstance.h"
#include "OrlentisAccountUI/AccountSettingsView.h"
#include "OrlentisAccountUI/DeviceViews.h"
#include "OrlentisAccounts/AccountStore.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeAccountService.h"
#include "Support/KeyringSession.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::FakeAccountService;
using orlentis::test::KeyringSession;
using orlentis::test::waitUntil;

namespace {

const QString kKeyringService = QStringLiteral("com.tessmor.Orlentis.account");

std::optional<QByteArray> keyringItem(KeyringSession& keyring)
{
    return keyring.run(QStringLiteral("secret-tool"),
                       {QStringLiteral("lookup"), QStringLiteral("service"), kKeyringService, QStringLiteral("account"),
                        QStringLiteral("session")});
}

QAbstractButton* deviceRow(QWidget* view, const QString& deviceID)
{
    for (auto* row : view->findChildren<QAbstractButton*>(QStringLiteral("deviceRow"))) {
        if (row->property("deviceID").toString() == deviceID && row->isVisible())
            return row;
    }
    return nullptr;
}

} // namespace

TEST(AccountSignIn, SignInThroughTheBrowserRenameThisComputerAndSignOut)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "runs under Xvfb (AccountSignInXvfb)";
    if (!KeyringSession::toolsInstalled() || QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
        GTEST_SKIP() << "needs dbus-daemon, gnome-keyring-daemon and secret-tool";
    KeyringSession* keyring = KeyringSession::start();
    ASSERT_TRUE(keyring);

    FakeAccountService service;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString bin = folder.filePath(QStringLiteral("bin"));
    const QString runtime = folder.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The desktop's URL opener is the browser script; `orlentis` of the Exec line is the built one.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORLENTIS_TEST_DATA_DIR "/play_browser.py"), bin + QStringLiteral("/xdg-open")));
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(QStringLiteral(ORLENTIS_APP_BINARY), bin + QStringLiteral("/orlentis")));
    const QString browserLog = folder.filePath(QStringLiteral("browser.log"));
    qputenv("PATH", (bin + u':' + qEnvironmentVariable("PATH")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("ORLENTIS_TEST_APPLE_PAGE", (service.baseURL().toString() + QStringLiteral("/apple/authorize")).toUtf8());
    qputenv("ORLENTIS_TEST_DESKTOP_FILE", QByteArrayLiteral(ORLENTIS_SOURCE_DIR "/src/Orlentis/resources/com.tessmor.Orlentis.desktop"));
    qputenv("ORLENTIS_TEST_BROWSER_LOG", browserLog.toUtf8());

    // This process is the running instance.
    SingleInstance instance;
    ASSERT_EQ(instance.claim(LaunchRequest{}), SingleInstance::Outcome::primary);
    ASSERT_TRUE(instance.listen()) << instance.errorMessage().toStdString();

    BackendConfiguration configuration = BackendConfiguration::production();
    configuration.nimbra.baseURL = service.baseURL();
    auto defaults = DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
    ASSERT_TRUE(defaults);
    AccountModelService account(std::make_unique<AccountModel>(AccountModel::Services{
        .client = BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis",
                                                                      .version = "1.2", .build = "7",
                                                                      .channel = {"direct"}}),
        .store = std::make_shared<KeychainAccountStore>(),
        .defaults = *defaults,
        .device = DeviceDescription{.id = QString(43, u'D'), .model = "Linux", .osVersion = "12", .locale = "en_US",
                                    .name = "frontdesk"},
        .systemDeviceName = QStringLiteral("frontdesk"),
    }));
    AccountModel& model = account.model();
    QObject::connect(&instance, &SingleInstance::requestReceived, [&](const LaunchRequest& request) {
        if (request.kind == LaunchRequest::Kind::signInCallback)
            account.handleSignInCallback(request.callbackURL);
    });

    std::unique_ptr<QWidget> page(account.makeAccountPage());
    auto* view = qobject_cast<AccountSettingsView*>(page.get());
    ASSERT_TRUE(view);
    view->resize(800, 900);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    // Sign in.
    ASSERT_TRUE(view->signInButton()->isVisible());
    QTest::mouseClick(view->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.isSignedIn(); }, 30000)) << service.refusals.join(u'\n').toStdString();
    // The second launch handed the address over and left.
    const auto browserOutcome = [&] {
        QFile log(browserLog);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    ASSERT_TRUE(waitUntil([&] { return !browserOutcome().isEmpty(); }, 30000));
    EXPECT_EQ(browserOutcome(), "handler exited 0\n");
    EXPECT_TRUE(service.refusals.isEmpty());
    const auto stored = keyringItem(*keyring);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->contains("ACCOUNT-0001"));
    ASSERT_TRUE(waitUntil([&] { return view->findChild<QMessageBox*>() == nullptr && !model.notice(); }));

    // This computer is listed; its page renames it.
    QAbstractButton* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = deviceRow(view, QString(43, u'D'))) != nullptr; }));
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->devicePage() && view->devicePage()->isVisible(); }));
    auto* field = view->devicePage()->findChild<QLineEdit*>(QStringLiteral("deviceNameField"));
    ASSERT_TRUE(field);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Reception"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return service.deviceName == u"Reception"; }));
    ASSERT_TRUE(waitUntil([&] { return model.activity() == AccountModel::Activity::idle; }));
    EXPECT_EQ(model.customDeviceName(), "Reception");
    view->closeDevice();
    ASSERT_TRUE(waitUntil([&] {
        QAbstractButton* listed = deviceRow(view, QString(43, u'D'));
        return listed && listed->accessibleName() == u"Reception";
    }));

    // Sign out: the keyring item is gone.
    QTest::mouseClick(view->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !model.account() && model.activity() == AccountModel::Activity::idle; }));
    EXPECT_TRUE(service.signedOut);
    EXPECT_EQ(keyringItem(*keyring), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return view->signInButton()->isVisible(); }));
}
