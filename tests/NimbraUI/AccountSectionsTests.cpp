#include "NimbraAccount/AccountModel.h"
#include "NimbraAccount/InMemoryAccountStore.h"
#include "NimbraDevice/NetworkConnectivity.h"
#include "NimbraTransport/QtNetworkTransport.h"
#include "NimbraUI/AccountPaneText.h"
#include "NimbraUI/AccountSection.h"
#include "NimbraUI/NoticeSection.h"
#include "NimbraUI/SignInWithAppleControl.h"
#include "NimbraUI/SupportSection.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeServiceServer.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace nimbra;
using orlentis::test::CapturedRequest;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;

namespace {

class IdlePathMonitor final : public PathMonitor {
public:
    void start(std::function<void(bool)>) override {}
    void cancel() override {}
};

StoredAccount account(QString token, QString name = QStringLiteral("Pat Smith"),
                      QString email = QStringLiteral("pat@example.com"))
{
    return StoredAccount{.accountID = QStringLiteral("ACCOUNT-1234"), .token = std::move(token),
                         .appleUserID = QStringLiteral("apple-user"), .email = std::move(email), .name = std::move(name)};
}

class AccountSectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = orlentis::DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/sections.sqlite"));
        ASSERT_TRUE(opened);
        defaults = *opened;
        server.setHandler([this](const CapturedRequest& request) {
            if (request.target.endsWith("/devices/check-in"))
                return FakeAnswer::json(200, checkIn);
            if (request.target.endsWith("/account"))
                return FakeAnswer::json(200, "{}");
            return FakeAnswer::json(500, "{}");
        });
    }

    // An offline model is one whose network monitor has not reported a path yet.
    std::unique_ptr<AccountModel> make(std::optional<StoredAccount> stored, bool online = true)
    {
        AccountModel::Options options{
            .device = DeviceDescription{.id = QStringLiteral("DEVICE-ID-0123456789"), .model = QStringLiteral("ThinkPad"),
                                        .osVersion = QStringLiteral("Linux"), .locale = QStringLiteral("en_US")},
            .appName = QStringLiteral("Orlentis"),
        };
        if (!online)
            options.connectivity = std::make_shared<NetworkConnectivity>([] { return std::make_shared<IdlePathMonitor>(); });
        NimbraClient client(NimbraConfiguration{.projectID = QStringLiteral("orlentis"), .baseURL = server.baseURL(),
                                                .authCallbackScheme = QStringLiteral("orlentis")},
                            ClientIdentity{.bundleID = QStringLiteral("com.tessmor.Orlentis"), .version = QStringLiteral("1.2"),
                                           .build = QStringLiteral("7"), .channel = DistributionChannel::direct(),
                                           .platform = ClientPlatform::linux},
                            std::make_shared<QtNetworkTransport>(), [] { return true; });
        auto store = std::make_unique<InMemoryAccountStore>(std::move(stored));
        return std::make_unique<AccountModel>(std::move(client), std::move(store), defaults, AccountModel::Storage::standard(),
                                              std::move(options));
    }

    FakeServiceServer server;
    std::shared_ptr<orlentis::DefaultsDatabase> defaults;
    QByteArray checkIn = R"({"session":"valid","accountConfigured":true,"diagnosticsEnabled":true,"isPrerelease":false,"productionVersion":"2.0"})";
};

bool shown(QWidget* widget, QWidget* section)
{
    return widget->isVisibleTo(section);
}

} // namespace

TEST_F(AccountSectionsTest, AccountRowsFollowTheModelsState)
{
    struct Case {
        const char* name;
        std::optional<StoredAccount> stored;
        bool online;
        bool notConfigured;
        QStringList texts; // the visible text rows, in order
        bool signIn, signInEnabled, signOut, deleteAccount;
    };
    const QString optional = AccountPaneText::signInOptional;
    const QList<Case> cases{
        {"signed out and offline", std::nullopt, false, false, {optional, "Offline. Connect to sign in."}, true, false, false, false},
        {"offline with a stored account", account("T"), false, false,
         {optional, "Pat Smith", "pat@example.com", "Offline. Your saved account remains on this device."}, false, false, true, true},
        {"expired session", account(""), true, false, {optional, "Pat Smith", "pat@example.com", AccountPaneText::signInAgain}, true, true,
         true, false},
        {"no name or e-mail", account("T", "", ""), true, false, {optional}, false, false, true, true},
        {"sign-in not set up", std::nullopt, true, true, {optional, AccountPaneText::signInNotConfigured}, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.notConfigured)
            checkIn = R"({"session":"none","accountConfigured":false,"diagnosticsEnabled":true,"isPrerelease":false,"productionVersion":"2.0"})";
        auto model = make(c.stored, c.online);
        if (c.notConfigured) {
            ASSERT_TRUE(QCoro::waitFor(model->checkIn(std::chrono::nanoseconds(0))));
        }
        AccountSection section(*model, QStringLiteral("Connect to sign in."));
        QStringList texts;
        for (auto* label : section.findChildren<orlentis::DesignLabel*>()) {
            if (label->objectName() != u"panelTitle" && shown(label, &section))
                texts << label->text();
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(shown(section.signInControl(), &section), c.signIn);
        if (c.signIn) {
            EXPECT_EQ(section.signInControl()->isEnabled(), c.signInEnabled);
        }
        EXPECT_EQ(shown(section.signOutButton(), &section), c.signOut);
        EXPECT_EQ(shown(section.deleteButton(), &section), c.deleteAccount);
        EXPECT_EQ(section.deleteButton()->isEnabled(), c.online);
        EXPECT_FALSE(shown(section.progressRow(), &section));
    }
}

TEST_F(AccountSectionsTest, SignInRunsTheBrowserPathAndAFailureEndsInTheNotice)
{
    auto model = make(std::nullopt);
    AccountSection section(*model, QString());
    NoticeSection notice(*model);
    EXPECT_TRUE(notice.isHidden());

    section.signInControl()->click();
    EXPECT_TRUE(model->isBusy());
    EXPECT_TRUE(shown(section.progressRow(), &section));
    EXPECT_FALSE(section.signInControl()->isEnabled());
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return model->notice().has_value(); }));
    EXPECT_TRUE(server.requests().back().target.endsWith("/auth/apple/start"));
    EXPECT_FALSE(shown(section.progressRow(), &section));
    EXPECT_TRUE(section.signInControl()->isEnabled());

    // The notice shows as its own section until dismissed, and dismissing clears the model's.
    EXPECT_FALSE(notice.isHidden());
    EXPECT_EQ(notice.titleLabel()->text(), QStringLiteral("Sign In Failed"));
    EXPECT_EQ(notice.textLabel()->text(), model->notice()->text);
    notice.dismissButton()->click();
    EXPECT_FALSE(model->notice());
    EXPECT_TRUE(notice.isHidden());
}

TEST_F(AccountSectionsTest, DeletionAsksFirstAndOnlyTheDestructiveChoiceDeletes)
{
    auto model = make(account("TOKEN"));
    AccountSection section(*model, QString());
    int asked = 0;
    QObject::connect(&section, &AccountSection::deletionRequested, [&] { ++asked; });
    section.deleteButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(server.requests().isEmpty());

    QPointer<QMessageBox> cancelled = deleteAccountConfirmation(*model, &section);
    EXPECT_EQ(cancelled->text(), QStringLiteral("Delete your account?"));
    EXPECT_EQ(cancelled->informativeText(), AccountPaneText::deletionExplanation);
    cancelled->escapeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());

    auto* confirmation = deleteAccountConfirmation(*model, &section);
    confirmation->findChild<QAbstractButton*>(QStringLiteral("confirmDeleteAccount"))->click();
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return model->notice().has_value(); }));
    EXPECT_EQ(model->notice()->title, QStringLiteral("Account Deleted"));
    EXPECT_EQ(server.requests().back().method, "DELETE");
    EXPECT_FALSE(model->account());
    EXPECT_FALSE(shown(section.signOutButton(), &section));
}

TEST_F(AccountSectionsTest, SupportFormCutsLongTextsAndSendsOnlyADescription)
{
    auto model = make(account("TOKEN"));
    int sent = 0;
    SupportSection section(*model, QStringLiteral("Logs of the last day go with it."), [&] { ++sent; });
    QStringList heard;
    QObject::connect(&section, &SupportSection::descriptionChanged, [&](const QString& text) { heard << text; });
    EXPECT_EQ(section.deviceLabel()->text(), QStringLiteral("Device: DEVICE-I"));
    EXPECT_FALSE(section.sendButton()->isEnabled());

    section.descriptionField()->setPlainText(QStringLiteral(" \n\t \n"));
    EXPECT_FALSE(section.sendButton()->isEnabled());

    // A pasted text ending in an emoji that straddles the limit loses the whole emoji.
    const QString pasted = QString(3'999, u'a') + QStringLiteral("😀") + QStringLiteral("tail");
    section.descriptionField()->setPlainText(pasted);
    EXPECT_EQ(section.description(), QString(3'999, u'a'));
    EXPECT_EQ(heard.back(), QString(3'999, u'a'));
    ASSERT_TRUE(section.sendButton()->isEnabled());
    section.sendButton()->click();
    EXPECT_EQ(sent, 1);

    section.setSending(true);
    EXPECT_EQ(section.sendButton()->title(), QStringLiteral("Sending…"));
    EXPECT_FALSE(section.sendButton()->isEnabled());
    section.setSending(false);
    section.setBlocked(true);
    EXPECT_FALSE(section.sendButton()->isEnabled());
    section.setBlocked(false);
    section.setMessage(QStringLiteral("Sent. Reference REF-7."));
    EXPECT_TRUE(shown(section.messageLabel(), &section));
    section.emailField()->setText(QStringLiteral("pat@example.com"));
    EXPECT_EQ(section.email(), QStringLiteral("pat@example.com"));

    // A service that takes no diagnostics leaves only the unavailability text and the device line.
    checkIn = R"({"session":"valid","accountConfigured":true,"diagnosticsEnabled":false,"isPrerelease":false,"productionVersion":"2.0"})";
    ASSERT_TRUE(QCoro::waitFor(model->checkIn(std::chrono::nanoseconds(0))));
    EXPECT_FALSE(shown(section.descriptionField(), &section));
    EXPECT_FALSE(shown(section.sendButton(), &section));
    EXPECT_TRUE(shown(section.unavailableLabel(), &section));
    EXPECT_TRUE(shown(section.deviceLabel(), &section));

    // Offline: nothing can be sent.
    auto offline = make(account("TOKEN"), false);
    SupportSection away(*offline, QString(), [] {});
    away.setDescription(QStringLiteral("It froze."));
    EXPECT_FALSE(away.sendButton()->isEnabled());
}
