#include "NimbraAccount/AccountModel.h"

#include "NimbraAccount/BrowserSession.h"
#include "NimbraTransport/ContinuousClock.h"
#include "NimbraAccount/InMemoryAccountStore.h"
#include "NimbraAccount/KeychainAccountStore.h"
#include "NimbraCore/NimbraToken.h"
#include "NimbraCore/ServiceSnapshot.h"
#include "NimbraDevice/NetworkConnectivity.h"
#include "NimbraTransport/QtNetworkTransport.h"
#include "OrlentisAccounts/AccountStore.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeServiceServer.h"
#include "Support/KeyringSession.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <time.h>

using namespace nimbra;
using namespace std::chrono_literals;
using orlentis::DefaultsDatabase;
using orlentis::test::CapturedRequest;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;
using orlentis::test::LogCapture;
using orlentis::test::waitUntil;

namespace {

// The application's own account model keeps these; the shared model must never touch them.
const QString kAppBundleID = QStringLiteral("com.tessmor.Orlentis");
const QString kAppAccountService = QString::fromUtf16(orlentis::KeychainAccountStore::productionService);
const QStringList kAppDefaultsKeys{QStringLiteral("Orlentis.serviceSnapshot"),
                                   QStringLiteral("Orlentis.suppressAccountRestore"),
                                   QStringLiteral("Orlentis.device.name.v1")};

const QByteArray kCheckInValid =
    R"({"session":"valid","accountConfigured":true,"diagnosticsEnabled":true,"isPrerelease":false,"productionVersion":"2.0"})";
const QByteArray kSignInResult =
    R"({"account":{"accountID":"ACCOUNT-1234","email":"pat@example.com","name":"Pat"},"appleUserID":"apple-user"})";

ClientIdentity testIdentity()
{
    return ClientIdentity{.bundleID = kAppBundleID,
                          .version = QStringLiteral("1.2"),
                          .build = QStringLiteral("7"),
                          .channel = DistributionChannel::direct(),
                          .platform = ClientPlatform::linux};
}

DeviceDescription testDevice()
{
    return DeviceDescription{.id = QStringLiteral("DEVICE-ID-0123456789"),
                             .model = QStringLiteral("ThinkPad"),
                             .osVersion = QStringLiteral("Linux 12.8"),
                             .locale = QStringLiteral("de_DE")};
}

StoredAccount testAccount(QString token = QStringLiteral("TOKEN-A"))
{
    return StoredAccount{.accountID = QStringLiteral("ACCOUNT-1234"),
                         .token = std::move(token),
                         .appleUserID = QStringLiteral("apple-user"),
                         .email = QStringLiteral("pat@example.com"),
                         .name = QStringLiteral("Pat")};
}

template <typename T>
auto wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

bool endsWith(const CapturedRequest& request, const char* path)
{
    const QByteArray target = request.target;
    return target.endsWith(path);
}

// The callback the service's web page would send for the authorization address it handed out.
QString callbackFor(const QUrl& authorization, std::optional<QString> state = std::nullopt)
{
    const QUrlQuery query(authorization);
    return QStringLiteral("orlentis://callback?state=") + state.value_or(query.queryItemValue(QStringLiteral("state")))
           + QStringLiteral("&ticket=") + NimbraToken::random();
}

class FailingStore final : public AccountStore {
public:
    bool failLoad = false;
    bool failSave = true;
    std::expected<std::optional<StoredAccount>, KeychainFailure> load() const override
    {
        if (failLoad)
            return std::unexpected(KeychainFailure(KeychainFailure::kLocked));
        return std::optional<StoredAccount>();
    }
    std::expected<void, KeychainFailure> save(const std::optional<StoredAccount>&) override
    {
        if (failSave)
            return std::unexpected(KeychainFailure(KeychainFailure::kLocked));
        return {};
    }
};

class FakePathMonitor final : public PathMonitor {
public:
    std::function<void(bool)> handler;
    void start(std::function<void(bool)> h) override { handler = std::move(h); }
    void cancel() override { handler = {}; }
};

class AccountModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
        ASSERT_TRUE(opened.has_value());
        defaults = *opened;
        server.setHandler([this](const CapturedRequest& request) { return answer(request); });
    }

    NimbraClient client()
    {
        return NimbraClient(NimbraConfiguration{.projectID = QStringLiteral("orlentis"),
                                                .baseURL = server.baseURL(),
                                                .authCallbackScheme = QStringLiteral("orlentis")},
                            testIdentity(), std::make_shared<QtNetworkTransport>(), [this] { return online; });
    }

    std::unique_ptr<AccountModel> makeModel(std::unique_ptr<AccountStore> store = nullptr,
                                            AccountModel::Options options = {})
    {
        if (!store)
            store = std::make_unique<InMemoryAccountStore>();
        if (!options.device)
            options.device = testDevice();
        if (!options.clock)
            options.clock = clock;
        if (!options.appName)
            options.appName = QStringLiteral("Orlentis");
        if (!options.openBrowser)
            options.openBrowser = [this](QUrl url, QString scheme) -> QCoro::Task<BrowserSession::Result> {
                const QString callback = callbackFor(url, callbackState);
                BrowserSession session([callback](const QUrl&) {
                    QTimer::singleShot(0, [callback] { BrowserSession::deliverCallback(callback); });
                    return true;
                });
                co_return co_await session.open(url, scheme);
            };
        return std::make_unique<AccountModel>(client(), std::move(store), defaults, AccountModel::Storage::standard(),
                                              std::move(options));
    }

    FakeAnswer answer(const CapturedRequest& request)
    {
        if (endsWith(request, "/devices/check-in")) {
            if (!checkInAnswers.empty()) {
                auto next = checkInAnswers.front();
                checkInAnswers.pop_front();
                return next;
            }
            return FakeAnswer::json(200, kCheckInValid);
        }
        if (endsWith(request, "/auth/apple/start")) {
            const auto body = QJsonDocument::fromJson(request.body).object();
            const QString url = QStringLiteral("https://appleid.apple.com/auth/authorize?client_id=c&state=")
                                + body.value(QStringLiteral("state")).toString() + QStringLiteral("&nonce=")
                                + body.value(QStringLiteral("nonceHash")).toString();
            return FakeAnswer::json(200, QJsonDocument(QJsonObject{{QStringLiteral("authorizationURL"), url}}).toJson());
        }
        if (endsWith(request, "/auth/apple/complete"))
            return FakeAnswer::json(200, kSignInResult);
        if (endsWith(request, "/account"))
            return deleteAnswer;
        if (request.method == "POST" && endsWith(request, "/diagnostics"))
            return FakeAnswer::json(200, R"({"id":"T1","reference":"REF-7","uploadToken":"UP"})");
        if (request.method == "PUT")
            return FakeAnswer::json(200, R"({"id":"T1","reference":"REF-7","receivedAt":"2026-12-14T03:00:00Z"})");
        return FakeAnswer::json(200, "{}");
    }

    QList<CapturedRequest> requestsTo(const char* path) const
    {
        QList<CapturedRequest> found;
        for (const auto& request : server.requests())
            if (endsWith(request, path))
                found.append(request);
        return found;
    }

    FakeServiceServer server;
    std::shared_ptr<DefaultsDatabase> defaults;
    std::shared_ptr<ManualMonotonicClock> clock = std::make_shared<ManualMonotonicClock>();
    std::deque<FakeAnswer> checkInAnswers;
    FakeAnswer deleteAnswer = FakeAnswer::json(200, "{}");
    std::optional<QString> callbackState;
    bool online = true;
};

} // namespace

TEST_F(AccountModelTest, KeepsItsKeyringItemAndDefaultsKeysApartFromTheApplicationsAccount)
{
    const AccountModel::KeychainServices services(kAppBundleID);
    EXPECT_EQ(services.account, QStringLiteral("com.tessmor.Orlentis.nimbra.account"));
    EXPECT_NE(services.account, kAppAccountService);
    const auto storage = AccountModel::Storage::standard();
    EXPECT_EQ(storage.snapshotKey, QStringLiteral("Nimbra.serviceSnapshot"));
    EXPECT_EQ(storage.suppressAccountRestoreKey, QStringLiteral("Nimbra.suppressAccountRestore"));
    for (const QString& key : {storage.snapshotKey, storage.suppressAccountRestoreKey})
        EXPECT_FALSE(kAppDefaultsKeys.contains(key)) << key.toStdString();
    EXPECT_EQ(AccountModel::Storage(QStringLiteral("P")).snapshotKey, QStringLiteral("P.serviceSnapshot"));
}

TEST_F(AccountModelTest, RestoresTheAccountUnlessAnEarlierWriteWasInterrupted)
{
    auto store = std::make_unique<InMemoryAccountStore>(testAccount());
    auto* kept = store.get();
    {
        auto model = makeModel(std::move(store));
        EXPECT_TRUE(model->isSignedIn());
        EXPECT_EQ(model->account(), testAccount());
        EXPECT_EQ(defaults->boolValue(model->storage().suppressAccountRestoreKey), std::nullopt);
    }

    // A marker left by an interrupted write: the stored account is erased, not restored.
    auto marked = std::make_unique<InMemoryAccountStore>(testAccount());
    kept = marked.get();
    ASSERT_TRUE(defaults->setValue(QStringLiteral("Nimbra.suppressAccountRestore"), DefaultsDatabase::Value::fromBool(true)));
    auto model = makeModel(std::move(marked));
    EXPECT_FALSE(model->account().has_value());
    EXPECT_EQ(*kept->load(), std::nullopt);
    EXPECT_EQ(defaults->boolValue(QStringLiteral("Nimbra.suppressAccountRestore")), std::nullopt);
}

TEST_F(AccountModelTest, ReportsStoreFailuresAndKeepsTheMarkerAfterAFailedWrite)
{
    auto unreadable = std::make_unique<FailingStore>();
    unreadable->failLoad = true;
    auto model = makeModel(std::move(unreadable));
    EXPECT_EQ(model->notice(), AccountModel::storageFailureNotice());
    EXPECT_EQ(defaults->boolValue(QStringLiteral("Nimbra.suppressAccountRestore")), std::nullopt);

    EXPECT_FALSE(model->persist(testAccount()));
    EXPECT_EQ(model->account(), testAccount()); // held in memory
    EXPECT_EQ(defaults->boolValue(QStringLiteral("Nimbra.suppressAccountRestore")), true);

    // With the marker set, a failure notice carries the storage sentence after an empty line.
    model->fail(NimbraError::status(500), QStringLiteral("TOKEN-A"), QStringLiteral("Could Not Delete Account"),
                QStringLiteral("account deletion"));
    ASSERT_TRUE(model->notice().has_value());
    EXPECT_TRUE(model->notice()->text.endsWith(
        QStringLiteral("\n\nThe account change could not be saved on this device. Sign in again after the next launch.")));
}

TEST_F(AccountModelTest, AdvancesTheSessionGenerationOnlyWhenTheSessionChanges)
{
    auto model = makeModel();
    int notifications = 0;
    QObject::connect(model.get(), &AccountModel::changed, [&] { ++notifications; });
    model->setNotice(AccountModel::Notice{QStringLiteral("Other"), QStringLiteral("kept")});
    const auto start = model->sessionGeneration();
    EXPECT_TRUE(model->persist(std::nullopt));
    EXPECT_EQ(model->sessionGeneration(), start);
    model->persist(testAccount());
    EXPECT_EQ(model->sessionGeneration(), start + 1);
    auto renamed = testAccount();
    renamed.name = QStringLiteral("Other Name");
    model->persist(renamed);
    EXPECT_EQ(model->sessionGeneration(), start + 1);
    model->persist(testAccount(QStringLiteral("TOKEN-B")));
    EXPECT_EQ(model->sessionGeneration(), start + 2);
    EXPECT_EQ(model->notice()->title, QStringLiteral("Other")); // only the storage notice is cleared

    notifications = 0;
    model->setNotice(model->notice());
    EXPECT_EQ(notifications, 0);
}

TEST_F(AccountModelTest, RestoresTheServiceStatusOfThisApplicationAndChannel)
{
    struct Row {
        const char* name;
        QString version;
        DistributionChannel channel;
        bool restored;
        bool provisional;
    };
    const QList<Row> rows{{"same version", QStringLiteral("1.2"), DistributionChannel::direct(), true, false},
                          {"older version", QStringLiteral("1.1"), DistributionChannel::direct(), true, true},
                          {"other channel", QStringLiteral("1.2"), DistributionChannel::appStore(), false, false}};
    for (const auto& row : rows) {
        ServiceStatus status;
        status.isPrerelease = false;
        status.productionVersion = QStringLiteral("2.0");
        const ServiceSnapshot snapshot{.status = status,
                                       .bundleID = kAppBundleID,
                                       .appVersion = row.version,
                                       .channel = row.channel,
                                       .checkedAt = Date::fromSecondsSinceReferenceDate(0)};
        ASSERT_TRUE(defaults->setValue(QStringLiteral("Nimbra.serviceSnapshot"),
                                       DefaultsDatabase::Value::fromData(*json::write(snapshot.toJson()))));
        auto model = makeModel();
        EXPECT_EQ(model->status().has_value(), row.restored) << row.name;
        EXPECT_EQ(model->statusIsProvisional(), row.provisional) << row.name;
    }
}

TEST_F(AccountModelTest, BacksOffAfterFailuresAndWaitsADayAfterAnAnswer)
{
    for (int i = 0; i < 6; ++i)
        checkInAnswers.push_back(FakeAnswer::json(503, "{}"));
    auto model = makeModel();
    QList<std::chrono::nanoseconds> delays;
    model->setLoopSleep([&](std::chrono::nanoseconds delay, CancelToken) -> QCoro::Task<bool> {
        delays.append(delay);
        clock->advance(delay);
        co_return delays.size() < 7;
    });
    model->start();
    ASSERT_TRUE(waitUntil([&] { return delays.size() == 7; }, 30000));
    const QList<std::chrono::nanoseconds> expected{5min, 10min, 20min, 40min, 60min, 60min, 24h};
    EXPECT_EQ(delays, expected);
    EXPECT_EQ(requestsTo("/devices/check-in").size(), 7);
    ASSERT_TRUE(model->status().has_value());
    EXPECT_EQ(model->status()->productionVersion, QStringLiteral("2.0"));
    // The answer is kept for the next launch.
    EXPECT_TRUE(defaults->dataValue(QStringLiteral("Nimbra.serviceSnapshot")).has_value());
    model->stop();
}

TEST_F(AccountModelTest, AnOfflineFirstCheckInDoesNotWedgeLaterOnes)
{
    auto model = makeModel();
    online = false; // the client refuses before anything is sent
    EXPECT_FALSE(wait(model->checkIn(0ns)));
    EXPECT_FALSE(model->isCheckingIn());
    online = true;
    EXPECT_TRUE(wait(model->checkIn(0ns)));
    EXPECT_EQ(requestsTo("/devices/check-in").size(), 1);
}

TEST_F(AccountModelTest, JoinsACheckInInFlightAndSkipsInsideTheMinimumInterval)
{
    auto model = makeModel();
    auto first = model->checkIn(0ns);
    auto second = model->checkIn(0ns);
    EXPECT_TRUE(model->isCheckingIn());
    EXPECT_TRUE(wait(std::move(first)));
    EXPECT_TRUE(wait(std::move(second)));
    EXPECT_EQ(requestsTo("/devices/check-in").size(), 1);

    LogCapture log(QStringLiteral("account"));
    clock->advance(10s);
    EXPECT_FALSE(wait(model->checkIn(60s)));
    EXPECT_EQ(log.containing(QStringLiteral("Check-in skipped: the last one ended 10s ago")).size(), 1);
    EXPECT_TRUE(wait(model->checkIn(0ns)));
    EXPECT_EQ(requestsTo("/devices/check-in").size(), 2);
}

TEST_F(AccountModelTest, AnExpiredSessionKeepsTheAccountAndChecksInWithoutAuthorization)
{
    auto model = makeModel(std::make_unique<InMemoryAccountStore>(testAccount()));
    checkInAnswers.push_back(FakeAnswer::json(200, R"({"session":"expired"})"));
    EXPECT_TRUE(wait(model->checkIn(0ns)));
    EXPECT_TRUE(model->sessionExpired());
    EXPECT_EQ(model->expiredSessionToken(), QStringLiteral("TOKEN-A"));
    EXPECT_EQ(requestsTo("/devices/check-in").at(0).header("Authorization"), QByteArray("Bearer TOKEN-A"));
    EXPECT_TRUE(wait(model->checkIn(0ns)));
    EXPECT_FALSE(requestsTo("/devices/check-in").at(1).header("Authorization").has_value());
    EXPECT_EQ(model->reportLines().at(1), QStringLiteral("Account: session expired, ACCOUNT-"));
}

TEST_F(AccountModelTest, AMonitoredModelChecksInWhenTheNetworkComesBack)
{
    auto monitor = std::make_shared<FakePathMonitor>();
    auto connectivity = std::make_shared<NetworkConnectivity>([monitor] { return monitor; });
    auto model = makeModel(std::make_unique<InMemoryAccountStore>(testAccount()),
                           AccountModel::Options{.connectivity = connectivity});
    EXPECT_FALSE(model->isOnline());
    model->setLoopSleep([](std::chrono::nanoseconds, CancelToken cancel) -> QCoro::Task<bool> {
        co_return co_await ContinuousClock::system()->sleep(1h, cancel);
    });
    model->start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(requestsTo("/devices/check-in").isEmpty());

    // Offline: a sign-out forgets the account and tells the service nothing.
    model->signOut();
    EXPECT_FALSE(model->account().has_value());
    EXPECT_EQ(model->pendingSignOuts(), 0);

    ASSERT_TRUE(monitor->handler);
    monitor->handler(true);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/devices/check-in").size() == 1; }));
    EXPECT_TRUE(model->isOnline());
    model->stop();
    EXPECT_FALSE(model->isCheckInLoopStarted());
    EXPECT_TRUE(requestsTo("/account/session").isEmpty());
}

TEST_F(AccountModelTest, SignsInThroughTheBrowserAndChecksInBeforeItIsDone)
{
    auto model = makeModel();
    LogCapture log(QStringLiteral("account"));
    wait(model->signInWithAppleInBrowser());
    ASSERT_TRUE(model->isSignedIn()) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(model->activity(), AccountModel::Activity::idle);
    EXPECT_FALSE(model->notice().has_value());
    EXPECT_EQ(model->account()->appleUserID, QStringLiteral("apple-user"));

    const auto complete = QJsonDocument::fromJson(requestsTo("/auth/apple/complete").at(0).body).object();
    EXPECT_EQ(model->account()->token, complete.value(QStringLiteral("sessionToken")).toString());
    const auto checkIns = requestsTo("/devices/check-in");
    ASSERT_EQ(checkIns.size(), 1);
    EXPECT_EQ(checkIns.at(0).header("Authorization"), "Bearer " + model->account()->token.toUtf8());
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(model->account()->token));
}

TEST_F(AccountModelTest, RefusesACallbackOfAnotherAttemptWithoutLoggingItsValues)
{
    LogCapture log(QStringLiteral("account"));
    // No sign-in waiting: the link is dropped.
    EXPECT_FALSE(BrowserSession::deliverCallback(QStringLiteral("orlentis://callback?state=S&ticket=SECRET-TICKET")));

    callbackState = QStringLiteral("FORGED-STATE");
    auto model = makeModel();
    wait(model->signInWithAppleInBrowser());
    EXPECT_FALSE(model->account().has_value());
    EXPECT_EQ(model->activity(), AccountModel::Activity::idle);
    ASSERT_TRUE(model->notice().has_value());
    EXPECT_EQ(model->notice()->title, QStringLiteral("Sign In Failed"));
    EXPECT_EQ(model->notice()->text, QStringLiteral("Apple sign-in could not be completed. Try again."));
    EXPECT_EQ(log.containing(QStringLiteral("refuses: scheme orlentis, host callback, path empty, fields state,ticket"))
                  .size(),
              1);
    EXPECT_TRUE(requestsTo("/auth/apple/complete").isEmpty());
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("FORGED-STATE")) || line.contains(QStringLiteral("SECRET-TICKET")))
            << line.toStdString();
}

TEST_F(AccountModelTest, AClosedBrowserEndsTheAttemptQuietly)
{
    auto model = makeModel(nullptr, AccountModel::Options{.openBrowser = [](QUrl url, QString scheme)
                                                              -> QCoro::Task<BrowserSession::Result> {
        BrowserSession session([](const QUrl&) { return true; }, 50ms);
        co_return co_await session.open(url, scheme);
    }});
    LogCapture log(QStringLiteral("account"));
    wait(model->signInWithAppleInBrowser());
    EXPECT_EQ(model->activity(), AccountModel::Activity::idle);
    EXPECT_FALSE(model->notice().has_value());
    EXPECT_EQ(log.containing(QStringLiteral("Web Apple sign-in closed without returning")).size(), 1);
    EXPECT_FALSE(BrowserSession::hasWaitingSession());
}

TEST_F(AccountModelTest, ShowsTheTransportSentenceWhenTheSignInCannotReachTheService)
{
    auto model = makeModel();
    online = false;
    wait(model->signInWithAppleInBrowser());
    ASSERT_TRUE(model->notice().has_value());
    EXPECT_EQ(model->notice()->text, QStringLiteral("The service cannot be reached. You can continue offline."));
}

TEST_F(AccountModelTest, DeletesTheAccountOrExpiresTheSessionOnA401)
{
    {
        deleteAnswer = FakeAnswer::json(401, "{}");
        auto model = makeModel(std::make_unique<InMemoryAccountStore>(testAccount()));
        wait(model->deleteAccount());
        EXPECT_TRUE(model->sessionExpired());
        EXPECT_EQ(model->notice(), (AccountModel::Notice{QStringLiteral("Could Not Delete Account"),
                                                         QStringLiteral("Your sign-in expired. Sign in with Apple again.")}));
        EXPECT_EQ(model->activity(), AccountModel::Activity::idle);
    }
    deleteAnswer = FakeAnswer::json(200, "{}");
    auto model = makeModel(std::make_unique<InMemoryAccountStore>(testAccount()));
    wait(model->deleteAccount());
    EXPECT_FALSE(model->account().has_value());
    EXPECT_FALSE(model->expiredSessionToken().has_value());
    EXPECT_EQ(model->notice(), (AccountModel::Notice{QStringLiteral("Account Deleted"),
                                                     QStringLiteral("Your Orlentis account has been deleted.")}));
    EXPECT_EQ(requestsTo("/account").at(1).method, QByteArray("DELETE"));
}

TEST_F(AccountModelTest, SignsOutLocallyAndEndsTheServiceSessionInTheBackground)
{
    auto model = makeModel(std::make_unique<InMemoryAccountStore>(testAccount()));
    model->signOut();
    EXPECT_FALSE(model->account().has_value());
    EXPECT_EQ(model->pendingSignOuts(), 1);
    model->signOut(); // nothing left to sign out
    ASSERT_TRUE(waitUntil([&] { return model->pendingSignOuts() == 0; }));
    const auto ended = requestsTo("/account/session");
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.at(0).header("Authorization"), QByteArray("Bearer TOKEN-A"));
}

TEST_F(AccountModelTest, SendsARedactedDescriptionWithTheArchive)
{
    QFile archive(orlentis::test::temporaryHome() + QStringLiteral("/report.zip"));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write(QByteArray(64, 'z'));
    archive.close();

    auto model = makeModel();
    EXPECT_TRUE(model->acceptsDiagnostics());
    // Redaction lengthens the text; the cut comes after it, so the limit still holds.
    const QString description = QStringLiteral("https://u:p@h/?k=v ") + QString(3990, u'x');
    auto receipt = wait(model->submitDiagnostics(archive.fileName(), description, QString(), std::nullopt));
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->reference, QStringLiteral("REF-7"));
    const auto posted = requestsTo("/diagnostics");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FALSE(posted.at(0).header("Authorization").has_value());
    const QString sent = QJsonDocument::fromJson(posted.at(0).body).object().value(QStringLiteral("description")).toString();
    EXPECT_TRUE(sent.startsWith(QStringLiteral("https://<redacted>@h/?k=<redacted> ")));
    EXPECT_EQ(sent.size(), 4000);
    EXPECT_FALSE(sent.contains(QStringLiteral("u:p")));
}

TEST_F(AccountModelTest, ReportsDeviceAccountAndRelease)
{
    auto model = makeModel();
    EXPECT_EQ(model->reportLines(),
              (QStringList{QStringLiteral("Device ID: DEVICE-ID-0123456789"), QStringLiteral("Account: not signed in"),
                           QStringLiteral("Release: service never reached")}));
    EXPECT_FALSE(model->showsOurApps());
    EXPECT_TRUE(wait(model->checkIn(0ns)));
    EXPECT_EQ(model->reportLines().at(2), QStringLiteral("Release: prerelease = false, production version 2.0"));
    EXPECT_TRUE(model->showsOurApps());
    EXPECT_TRUE(model->usesWebSignIn());
    EXPECT_FALSE(model->isBusy());
}

TEST(ContinuousClockTest, CountsBootTimeAndSleepsUntilCancelled)
{
    timespec boot{};
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    const auto now = ContinuousClock::system()->now().time_since_epoch();
    EXPECT_LT(std::chrono::abs(now - (std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec))), 5s);
    EXPECT_TRUE(wait(ContinuousClock::system()->sleep(20ms, CancelToken())));
    CancelToken cancel;
    QTimer::singleShot(20, [cancel] { cancel.cancel(); });
    EXPECT_FALSE(wait(ContinuousClock::system()->sleep(1h, cancel)));
}

// The real keyring: the application's own account item must survive a sign-in of the shared model.
TEST_F(AccountModelTest, ASignInLeavesTheApplicationsKeyringItemUntouched)
{
    auto* keyring = orlentis::test::KeyringSession::start();
    if (!keyring)
        GTEST_SKIP() << "no session bus or gnome-keyring";
    const QByteArray appItem = R"({"accountID":"APP","token":"APP-TOKEN","authenticationKind":"device"})";
    ASSERT_TRUE(keyring->run(QStringLiteral("secret-tool"),
                             {QStringLiteral("store"), QStringLiteral("--label=Orlentis account"), QStringLiteral("service"),
                              kAppAccountService, QStringLiteral("account"), QStringLiteral("session")},
                             appItem));

    const AccountModel::KeychainServices services(kAppBundleID);
    auto model = makeModel(std::make_unique<KeychainAccountStore>(services.account, QStringLiteral("Account")));
    wait(model->signInWithAppleInBrowser());
    ASSERT_TRUE(model->isSignedIn());

    const auto lookup = [&](const QString& service) {
        return keyring->run(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"), service,
                                                            QStringLiteral("account"), QStringLiteral("session")});
    };
    EXPECT_EQ(lookup(kAppAccountService), appItem);
    const auto ours = lookup(services.account);
    ASSERT_TRUE(ours.has_value());
    EXPECT_TRUE(ours->contains(model->account()->token.toUtf8()));

    // A new model restores the account from its own item.
    auto restored = makeModel(std::make_unique<KeychainAccountStore>(services.account, QStringLiteral("Account")));
    EXPECT_EQ(restored->account(), model->account());
    restored->signOut();
    EXPECT_EQ(lookup(kAppAccountService), appItem);
}
