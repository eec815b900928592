#include "OrlentisAccountUI/AccountModel.h"

#include "NimbraAccount/BrowserSession.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeAccountService.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;
using orlentis::test::FakeAccountService;
using orlentis::test::LogCapture;
using orlentis::test::waitUntil;

namespace {

const QString kSignInFailed = QStringLiteral("Sign In Failed");
const QString kCouldNotComplete = QStringLiteral("Apple sign-in could not be completed. Try again.");

class WebSignInTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
        ASSERT_TRUE(opened);
        defaults = *opened;
    }

    // `browser` plays the user's browser: it gets the address the model asked to open.
    std::unique_ptr<AccountModel> make(std::function<void(const QUrl&)> browser,
                                       std::chrono::milliseconds timeout = 10min,
                                       std::function<std::expected<void, QString>()> prepareCallback = nullptr)
    {
        BackendConfiguration configuration = BackendConfiguration::production();
        configuration.nimbra.baseURL = service.baseURL();
        AccountModel::Services services{
            .client = BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis",
                                                                          .version = "1.2", .build = "7",
                                                                          .channel = {"direct"}}),
            .store = store,
            .defaults = defaults,
            .device = DeviceDescription{.id = QString(43, u'D'), .model = "Linux", .osVersion = "12.0",
                                        .locale = "en_US", .name = "Desk"},
            .systemDeviceName = QStringLiteral("Desk"),
            .openURL =
                [this, browser](const QUrl& url) {
                    opened.append(url);
                    if (browser)
                        QTimer::singleShot(0, [browser, url] { browser(url); });
                    return true;
                },
            .prepareSignInCallback = std::move(prepareCallback),
            .signInTimeout = timeout,
        };
        return std::make_unique<AccountModel>(std::move(services));
    }

    void signIn(AccountModel& model)
    {
        QCoro::waitFor(model.startWebSignIn());
    }

    FakeAccountService service;
    std::shared_ptr<DefaultsDatabase> defaults;
    std::shared_ptr<AccountStore> store = std::make_shared<InMemoryAccountStore>();
    QList<QUrl> opened;
};

} // namespace

TEST_F(WebSignInTests, SignsInWithAVerifierTheServiceChecksAgainstItsS256Digest)
{
    LogCapture log(QStringLiteral("account"));
    std::unique_ptr<AccountModel> model;
    model = make([&](const QUrl& url) { model->handleSignInCallback(service.authorize(url)); });
    signIn(*model);

    ASSERT_TRUE(service.refusals.isEmpty()) << service.refusals.join(u'\n').toStdString();
    ASSERT_EQ(service.attempts.size(), 1);
    EXPECT_TRUE(service.attempts[0].completed);
    const QJsonObject start = FakeAccountService::bodyOf(service.requestsTo("auth/apple/start").value(0));
    const QJsonObject complete = FakeAccountService::bodyOf(service.requestsTo("auth/apple/complete").value(0));
    // Only digests leave the device at the start; the raw verifier only at the completion.
    EXPECT_EQ(FakeAccountService::s256(complete.value("verifier").toString()), start.value("verifierHash").toString());
    EXPECT_NE(start.value("nonceHash").toString(), start.value("verifierHash").toString());
    EXPECT_EQ(start.value("deviceID").toString(), QString(43, u'D'));
    EXPECT_FALSE(QString::fromUtf8(service.requestsTo("auth/apple/start").value(0).body)
                     .contains(complete.value("verifier").toString()));
    EXPECT_EQ(complete.value("state"), start.value("state"));
    // The browser was sent exactly to the address the service gave.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue("nonce"), start.value("nonceHash").toString());

    ASSERT_TRUE(model->account());
    EXPECT_EQ(model->account()->accountID, "ACCOUNT-0001");
    EXPECT_EQ(model->account()->token, complete.value("sessionToken").toString());
    EXPECT_EQ(model->account()->appleUserID, "APPLE-USER-1");
    EXPECT_TRUE(model->isSignedIn());
    EXPECT_EQ(model->activity(), AccountModel::Activity::idle);
    EXPECT_FALSE(model->notice());
    EXPECT_FALSE(model->waitingForBrowser());
    // The sign-in check-in and the device list follow.
    const auto checkIns = service.requestsTo("devices/check-in");
    ASSERT_FALSE(checkIns.isEmpty());
    EXPECT_EQ(checkIns.last().header("Authorization"), "Bearer " + model->account()->token.toUtf8());
    ASSERT_TRUE(model->inventory());
    EXPECT_EQ(model->inventory()->devices.size(), 2);
    // Neither the verifier nor the ticket nor the token reaches the log.
    for (const QString& secret : {complete.value("verifier").toString(), complete.value("ticket").toString(),
                                  model->account()->token})
        EXPECT_FALSE(log.lines().join(u'\n').contains(secret));
}

TEST_F(WebSignInTests, ACallbackNothingCanReceiveEndsTheSignInWithItsSentenceBeforeTheBrowserOpens)
{
    const QString sentence = QStringLiteral("Sign-in cannot finish: the reason.");
    auto model = make([](const QUrl&) {}, 10min, [&]() -> std::expected<void, QString> { return std::unexpected(sentence); });
    signIn(*model);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(service.requestsTo("auth/apple/start").isEmpty());
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->title, kSignInFailed);
    EXPECT_EQ(model->notice()->text, sentence);
    EXPECT_FALSE(model->waitingForBrowser());
    EXPECT_EQ(model->activity(), AccountModel::Activity::idle);
}

TEST_F(WebSignInTests, ACallbackOfAnotherAttemptFailsBeforeAnythingIsCompleted)
{
    struct Case {
        const char* name;
        std::function<QString(const QString& callback)> rewrite;
        QString title;
        QString text;
    };
    const QString otherState = QString(43, u'S');
    const QList<Case> cases{
        {"stale state with a ticket",
         [&](const QString& callback) {
             QUrl url(callback);
             QUrlQuery query(url);
             query.removeQueryItem("state");
             query.addQueryItem("state", otherState);
             url.setQuery(query);
             return url.toString();
         },
         kSignInFailed, kCouldNotComplete},
        {"stale state with an error",
         [&](const QString&) {
             return QStringLiteral("com.tessmor.orlentis.auth://callback?state=%1&error=expired").arg(otherState);
         },
         QStringLiteral("Sign In Expired"), QStringLiteral("Apple sign-in took too long to finish. Try again.")},
        {"malformed ticket",
         [&](const QString& callback) { return callback.left(callback.size() - 1); },
         kSignInFailed, kCouldNotComplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = service.requestsTo("auth/apple/complete").size();
        std::unique_ptr<AccountModel> model;
        model = make([&](const QUrl& url) { model->handleSignInCallback(c.rewrite(service.authorize(url))); });
        signIn(*model);
        ASSERT_TRUE(model->notice());
        EXPECT_EQ(model->notice()->title, c.title);
        EXPECT_EQ(model->notice()->text, c.text);
        EXPECT_EQ(service.requestsTo("auth/apple/complete").size(), before);
        EXPECT_FALSE(model->account());
        EXPECT_EQ(model->activity(), AccountModel::Activity::idle);
    }
}

TEST_F(WebSignInTests, CancelAndTheTimeoutEndTheWaitQuietlyAndFreeTheOtherActions)
{
    // Cancel: the browser tab was closed, so nothing ever comes back.
    {
        LogCapture log(QStringLiteral("account"));
        std::unique_ptr<AccountModel> model;
        model = make([&](const QUrl&) {});
        auto running = model->startWebSignIn();
        ASSERT_TRUE(waitUntil([&] { return model->waitingForBrowser(); }));
        EXPECT_EQ(model->activity(), AccountModel::Activity::signingIn);
        model->cancelSignIn();
        QCoro::waitFor(std::move(running));
        EXPECT_EQ(model->activity(), AccountModel::Activity::idle);
        EXPECT_FALSE(model->notice());
        EXPECT_FALSE(model->waitingForBrowser());
        EXPECT_TRUE(log.lines().join(u'\n').contains("Web Apple sign-in closed without returning"));
        // A late callback finds no attempt waiting.
        EXPECT_FALSE(model->handleSignInCallback(service.authorize(opened.last())));
    }
    // Timeout.
    {
        std::unique_ptr<AccountModel> model = make([](const QUrl&) {}, 100ms);
        signIn(*model);
        EXPECT_EQ(model->activity(), AccountModel::Activity::idle);
        EXPECT_FALSE(model->notice());
        EXPECT_FALSE(nimbra::BrowserSession::hasWaitingSession());
    }
    EXPECT_TRUE(service.requestsTo("auth/apple/complete").isEmpty());
}

TEST_F(WebSignInTests, StartsOnlyFromIdleAndRefusesCallbacksOfOtherSchemes)
{
    std::unique_ptr<AccountModel> model;
    model = make([&](const QUrl& url) {
        // Another program's link while the sign-in waits is not taken; the real one still is.
        EXPECT_FALSE(model->handleSignInCallback(QStringLiteral("https://example.com/callback?state=x&ticket=y")));
        model->handleSignInCallback(service.authorize(url));
    });
    auto first = model->startWebSignIn();
    auto second = model->startWebSignIn(); // while the first runs: nothing at all
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(service.requestsTo("auth/apple/start").size(), 1);
    EXPECT_TRUE(model->isSignedIn());
}
