#include "OrlentisAccountUI/AccountModel.h"

#include "OrlentisAccounts/ServiceSnapshot.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeServiceServer.h"
#include "Support/HeldPort.h"
#include "Support/KeyringSession.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;
using nimbra::ContinuousClock;
using nimbra::ManualContinuousClock;
using orlentis::test::CapturedRequest;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;
using orlentis::test::LogCapture;
using orlentis::test::waitUntil;

namespace {

const StoredAccount kApple{.accountID = "APPLEACCOUNT1", .token = "SESSION1", .appleUserID = "U1", .name = "Pat"};

QByteArray checkInAnswer(const char* session, const QString& extra = {})
{
    return QStringLiteral(R"({"accountConfigured":true,"diagnosticsEnabled":true,"productionVersion":"1.2",)"
                          R"("isPrerelease":false,"session":"%1"%2})")
        .arg(QString::fromLatin1(session), extra.isEmpty() ? QString() : u',' + extra)
        .toUtf8();
}

QByteArray inventoryAnswer(const char* asOf, const char* thisDeviceName = "Listed Name")
{
    return QStringLiteral(R"({"asOf":"%1","devices":[{"id":"%2","name":"%3","platform":"Linux","model":"m",)"
                          R"("lastSeenAt":"2026-12-01T00:00:00Z","linked":true}]})")
        .arg(QString::fromLatin1(asOf), QString(43, u'D'), QString::fromUtf8(thisDeviceName))
        .toUtf8();
}

QJsonObject bodyOf(const CapturedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// A store that counts saves and can be told to refuse the next one.
class RecordingStore : public AccountStore {
public:
    explicit RecordingStore(std::shared_ptr<AccountStore> inner) : inner(std::move(inner)) {}
    std::expected<std::optional<StoredAccount>, AccountStoreError> load() override { return inner->load(); }
    std::expected<void, AccountStoreError> save(const std::optional<StoredAccount>& account) override
    {
        ++saves;
        if (refuseNext) {
            refuseNext = false;
            return std::unexpected(AccountStoreError{KeychainFailure{3, QStringLiteral("refused")}});
        }
        return inner->save(account);
    }
    std::shared_ptr<AccountStore> inner;
    int saves = 0;
    bool refuseNext = false;
};

class AccountModelTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
        ASSERT_TRUE(opened);
        defaults = *opened;
    }

    BackendClient client(QUrl base = {}) const
    {
        BackendConfiguration configuration = BackendConfiguration::production();
        configuration.nimbra.baseURL = base.isEmpty() ? server.baseURL() : base;
        return BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis", .version = "1.2",
                                                                   .build = "7", .channel = {"direct"}});
    }

    std::unique_ptr<AccountModel> make(std::optional<StoredAccount> account = std::nullopt, QUrl base = {})
    {
        if (account) {
            EXPECT_TRUE(store->save(account));
        }
        AccountModel::Services services{
            .client = client(base),
            .store = store,
            .defaults = defaults,
            .device = DeviceDescription{.id = QString(43, u'D'), .model = "Linux", .osVersion = "12.0",
                                        .locale = "en_US", .name = "Desk"},
            .systemDeviceName = QStringLiteral("Desk"),
            .readIdentity = readIdentity,
            .clock = clock,
        };
        if (readIdentity)
            services.device = std::nullopt;
        return std::make_unique<AccountModel>(std::move(services));
    }

    QList<CapturedRequest> requestsTo(const QByteArray& path) const
    {
        QList<CapturedRequest> found;
        for (const auto& request : server.requests()) {
            if (request.target == "/orlentis/v1/" + path)
                found.append(request);
        }
        return found;
    }

    FakeServiceServer server;
    std::shared_ptr<ManualContinuousClock> clock = std::make_shared<ManualContinuousClock>();
    std::shared_ptr<DefaultsDatabase> defaults;
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>(std::make_shared<InMemoryAccountStore>());
    AccountModel::IdentityReader readIdentity;
};

} // namespace

TEST_F(AccountModelTests, RetriesADeadServiceOnTheTableThenWaitsADay)
{
    const test::HeldPort closed;
    ASSERT_TRUE(closed.isHeld());
    const QUrl dead(QStringLiteral("http://127.0.0.1:%1").arg(closed.port()));

    LogCapture log(QStringLiteral("account"));
    auto model = make(std::nullopt, dead);
    model->start();
    model->start(); // a second start while the loop runs does nothing
    const QList<ContinuousClock::Duration> table{300s, 600s, 1200s, 2400s, 3600s, 3600s};
    for (qsizetype i = 0; i < table.size(); ++i) {
        ASSERT_TRUE(waitUntil([&] { return clock->requestedSleeps().size() == i + 1 && clock->sleepers() == 1; }));
        EXPECT_EQ(clock->requestedSleeps()[i], table[i]);
        if (i + 1 < table.size())
            clock->advance(table[i]);
    }
    EXPECT_EQ(log.containing("Check-in will be tried again in 300.00s (1 without an answer)").size(), 1);
    EXPECT_EQ(log.containing("Check-in will be tried again in 3600.00s (6 without an answer)").size(), 1);
    EXPECT_EQ(log.containing("Check-in (launch) started").size(), 1);
    EXPECT_EQ(log.containing("Check-in (retry) started").size(), 5);
    EXPECT_TRUE(model->lastCheckInFailed());

    // A check-in of its own that succeeds during the retry wait: the loop then waits out the day.
    model.reset();
    EXPECT_TRUE(waitUntil([&] { return clock->sleepers() == 0; }));
    server.setFallback(FakeAnswer::json(200, checkInAnswer("none")));
    auto live = make();
    live->start();
    ASSERT_TRUE(waitUntil([&] { return clock->sleepers() == 1; }));
    EXPECT_EQ(clock->requestedSleeps().last(), 86'400s);
    clock->advance(86'400s);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("devices/check-in").size() == 2 && clock->sleepers() == 1; }));
    EXPECT_EQ(log.containing("Check-in (daily) started").size(), 1);
    live->stop();
    EXPECT_TRUE(waitUntil([&] { return clock->sleepers() == 0; }));
    live->start(); // a stopped model never starts again
    EXPECT_EQ(clock->sleepers(), 0);
}

TEST_F(AccountModelTests, CallersShareOnlyTheSameRequest)
{
    server.setFallback(FakeAnswer::json(200, checkInAnswer("valid")));
    auto model = make(kApple);
    auto first = model->checkIn(QStringLiteral("launch"));
    auto second = model->checkIn(QStringLiteral("manual refresh"));
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    EXPECT_EQ(requestsTo("devices/check-in").size(), 1);

    // A managed-status report and a rename arriving during the loop's check-in send their own.
    auto loop = model->checkIn(QStringLiteral("daily"));
    auto report = model->reportManagedStatus(QStringLiteral("SERIAL42"), DeploymentStatus{.resultCode = QStringLiteral("installed")});
    EXPECT_TRUE(QCoro::waitFor(std::move(loop)));
    EXPECT_TRUE(QCoro::waitFor(std::move(report)));
    auto sent = requestsTo("devices/check-in");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_FALSE(bodyOf(sent[1]).contains("serialNumber"));
    EXPECT_EQ(bodyOf(sent[2]).value("serialNumber"), "SERIAL42");
    EXPECT_EQ(bodyOf(sent[2]).value("deployment").toObject().value("result"), "installed");

    server.setHandler([](const CapturedRequest& request) {
        return FakeAnswer::json(200, request.target.endsWith("check-in") ? checkInAnswer("valid")
                                                                         : inventoryAnswer("2026-12-14T00:00:00Z", "Lab"));
    });
    auto daily = model->checkIn(QStringLiteral("daily"));
    auto renamed = model->renameThisDevice(QStringLiteral("Lab"));
    EXPECT_TRUE(QCoro::waitFor(std::move(daily)));
    QCoro::waitFor(std::move(renamed));
    sent = requestsTo("devices/check-in");
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(bodyOf(sent[4]).value("name"), "Lab");
    EXPECT_EQ(bodyOf(requestsTo("devices/rename").value(0)).value("name"), "Lab");

    // A check-in for the account pane within a minute of the last one is skipped.
    EXPECT_FALSE(QCoro::waitFor(model->checkIn(QStringLiteral("account settings"), 60s)));
    EXPECT_EQ(requestsTo("devices/check-in").size(), 5);
}

TEST_F(AccountModelTests, AnUnreadableDeviceIdentifierFailsCheckInsWithItsOwnReason)
{
    bool readable = false;
    readIdentity = [&]() -> std::expected<DeviceDescription, KeychainFailure> {
        if (!readable)
            return std::unexpected(KeychainFailure{2, QStringLiteral("The keyring is locked.")});
        return DeviceDescription{.id = QString(43, u'E'), .model = "Linux", .osVersion = "12", .locale = "", .name = "D"};
    };
    LogCapture log(QStringLiteral("account"));
    auto model = make();
    EXPECT_FALSE(model->device());
    ASSERT_TRUE(model->deviceIdentityFailure());
    EXPECT_EQ(model->deviceIdentityFailure()->status, 2);
    EXPECT_EQ(model->automationDeviceName(), u"This device");

    EXPECT_FALSE(QCoro::waitFor(model->checkIn(QStringLiteral("launch"))));
    EXPECT_TRUE(model->lastCheckInFailed());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(log.containing("Check-in (launch) failed: no device identifier; ").size(), 1);

    readable = true;
    server.setFallback(FakeAnswer::json(200, checkInAnswer("none")));
    EXPECT_TRUE(QCoro::waitFor(model->checkIn(QStringLiteral("retry"))));
    EXPECT_FALSE(model->deviceIdentityFailure());
    EXPECT_EQ(bodyOf(server.requests().value(0)).value("deviceID"), QString(43, u'E'));
}

TEST_F(AccountModelTests, ASnapshotFromAnotherVersionIsProvisionalUntilAnAnswer)
{
    // The status apart: nested in the snapshot's initializer GCC 12 takes its optional for uninitialized.
    const ServiceStatus status{.productionVersion = "1.1", .isPrerelease = false, .accountConfigured = true,
                               .diagnosticsEnabled = true};
    const ServiceSnapshot snapshot{.status = status,
                                   .bundleID = "com.tessmor.Orlentis", .appVersion = "1.0", .channel = {"direct"}};
    ASSERT_TRUE(defaults->setValue(QString::fromUtf16(AccountModel::serviceSnapshotKey),
                                   DefaultsDatabase::Value::fromData(QJsonDocument(snapshot.toJson()).toJson())));
    auto model = make();
    ASSERT_TRUE(model->status());
    EXPECT_TRUE(model->statusIsProvisional());
    EXPECT_EQ(model->status()->isPrerelease, true); // 1.2 is newer than production 1.1
    EXPECT_FALSE(model->showsOurApps());
    EXPECT_TRUE(model->supportReport().endsWith(u"Release: prerelease = true, production version 1.1 (provisional)"));

    server.setFallback(FakeAnswer::json(200, checkInAnswer("none")));
    ASSERT_TRUE(QCoro::waitFor(model->checkIn(QStringLiteral("launch"))));
    EXPECT_FALSE(model->statusIsProvisional());
    EXPECT_TRUE(model->showsOurApps());
    EXPECT_EQ(make()->statusIsProvisional(), false); // the answer was kept for this version

    ASSERT_TRUE(defaults->setValue(QString::fromUtf16(AccountModel::serviceSnapshotKey),
                                   DefaultsDatabase::Value::fromData("not json")));
    EXPECT_FALSE(make()->status());
}

TEST_F(AccountModelTests, ADeviceSessionIsAdoptedOnce)
{
    server.setFallback(FakeAnswer::json(
        200, checkInAnswer("valid", R"("sessionToken":"DEVICETOKEN","sessionKind":"device",)"
                                    R"("organization":{"accountID":"ORG1","name":"Acme"},"configurationFetch":"active")")));
    auto model = make();
    ASSERT_TRUE(QCoro::waitFor(model->checkIn(QStringLiteral("launch"))));
    ASSERT_TRUE(model->account());
    EXPECT_TRUE(model->account()->isDeviceSession());
    EXPECT_EQ(model->account()->organizationID, u"ORG1");
    EXPECT_EQ(model->account()->name, u"Acme");
    EXPECT_EQ(model->account()->recordVersion, 2);
    EXPECT_EQ(model->configurationFetch(), CheckInResponse::ConfigurationFetch::active);
    EXPECT_EQ(model->automationAccountID(), u"ORG1");
    const int saves = store->saves;
    ASSERT_TRUE(QCoro::waitFor(model->checkIn(QStringLiteral("daily"))));
    EXPECT_EQ(store->saves, saves);
    EXPECT_EQ(requestsTo("devices/check-in").last().header("Authorization"), "Bearer DEVICETOKEN");

    // Never over a user's own sign-in.
    auto apple = make(kApple);
    ASSERT_TRUE(QCoro::waitFor(apple->checkIn(QStringLiteral("launch"))));
    EXPECT_EQ(apple->account(), kApple);
}

TEST_F(AccountModelTests, AnswersExpireAndRevokeTheSession)
{
    server.enqueue(FakeAnswer::json(200, checkInAnswer("expired")));
    auto model = make(kApple);
    ASSERT_TRUE(QCoro::waitFor(model->checkIn(QStringLiteral("launch"))));
    EXPECT_TRUE(model->sessionExpired());
    EXPECT_EQ(model->expiredSessionToken(), u"SESSION1");
    EXPECT_EQ(model->automationAccountID(), u"local");

    // The revocation answered to a check-in that carried the expired token signs out.
    server.enqueue(FakeAnswer::json(200, checkInAnswer("revoked")));
    ASSERT_TRUE(QCoro::waitFor(model->checkIn(QStringLiteral("manual refresh"))));
    EXPECT_EQ(requestsTo("devices/check-in").last().header("Authorization"), "Bearer SESSION1");
    EXPECT_FALSE(model->account());
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->title, u"Signed Out");
    EXPECT_EQ(store->load().value(), std::nullopt);
    EXPECT_FALSE(model->expiredSessionToken());
}

TEST_F(AccountModelTests, DeletionAndSignOut)
{
    server.enqueue(FakeAnswer::json(401, "{}"));
    auto model = make(kApple);
    QCoro::waitFor(model->deleteAccount());
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->title, u"Could Not Delete Account");
    EXPECT_EQ(model->notice()->text, u"Your sign-in expired. Sign in with Apple again.");
    EXPECT_TRUE(model->sessionExpired());
    EXPECT_EQ(model->activity(), AccountModel::Activity::idle);
    QCoro::waitFor(model->deleteAccount()); // expired: no request
    EXPECT_EQ(requestsTo("account").size(), 1);

    server.enqueue(FakeAnswer{.status = 204, .body = {}});
    auto fresh = make(kApple);
    QCoro::waitFor(fresh->deleteAccount());
    EXPECT_EQ(fresh->notice(), (AccountModel::Notice{"Account Deleted", "Your Orlentis account has been deleted."}));
    EXPECT_FALSE(fresh->account());

    // Sign-out goes through even when the service cannot be told.
    server.enqueue(FakeAnswer::json(503, "{}"));
    auto leaving = make(kApple);
    LogCapture log(QStringLiteral("account"));
    QCoro::waitFor(leaving->signOut());
    EXPECT_FALSE(leaving->account());
    EXPECT_FALSE(leaving->notice());
    EXPECT_EQ(log.containing("The service could not be told about the sign-out").size(), 1);
}

TEST_F(AccountModelTests, AFailedWriteKeepsTheFlagUntilAFailureNoticeSaysSo)
{
    auto model = make(kApple);
    store->refuseNext = true;
    StoredAccount renamed = kApple;
    renamed.name = "Changed";
    EXPECT_FALSE(model->persist(renamed));
    EXPECT_EQ(model->account(), renamed);
    EXPECT_EQ(model->notice(), AccountModel::storageFailedNotice());
    EXPECT_TRUE(defaults->boolValue(QString::fromUtf16(AccountModel::suppressRestoreKey)).value_or(false));

    server.enqueue(FakeAnswer::json(500, "{}"));
    QCoro::waitFor(model->deleteAccount());
    EXPECT_EQ(model->notice()->text, QStringLiteral("The Orlentis service could not complete the request (HTTP 500).\n\n")
                                         + AccountModel::storageFailedNotice().text);
    EXPECT_TRUE(model->persist(renamed));
    EXPECT_FALSE(defaults->boolValue(QString::fromUtf16(AccountModel::suppressRestoreKey)));
    EXPECT_EQ(model->notice()->title, u"Could Not Delete Account"); // another notice stays
}

TEST_F(AccountModelTests, ANewModelDeletesTheKeyringItemAFailedWriteLeftBehind)
{
    if (!orlentis::test::KeyringSession::toolsInstalled())
        GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    auto* keyring = orlentis::test::KeyringSession::start();
    ASSERT_NE(keyring, nullptr);
    const QString service = QStringLiteral("com.tessmor.Orlentis.account.model-test");
    store = std::make_shared<RecordingStore>(std::make_shared<KeychainAccountStore>(service));
    auto first = make(kApple);
    ASSERT_TRUE(keyring->run("secret-tool", {"lookup", "service", service, "account", "session"}));
    store->refuseNext = true;
    EXPECT_FALSE(first->persist(std::nullopt));
    first.reset();

    auto second = make();
    EXPECT_FALSE(second->account());
    EXPECT_FALSE(keyring->run("secret-tool", {"lookup", "service", service, "account", "session"}));
    EXPECT_FALSE(defaults->boolValue(QString::fromUtf16(AccountModel::suppressRestoreKey)));
}

TEST_F(AccountModelTests, InventoryKeepsTheNewestListingAndReconcilesTheNameOnce)
{
    ASSERT_TRUE(defaults->setValue(QStringLiteral("Orlentis.device.name.v1"), DefaultsDatabase::Value::fromString("Lab")));
    auto model = make(kApple);
    EXPECT_EQ(model->deviceName(), u"Lab");

    server.setHandler([](const CapturedRequest& request) {
        if (request.target.endsWith("devices/rename"))
            return FakeAnswer::json(500, "{}");
        return FakeAnswer::json(200, inventoryAnswer(request.target.endsWith("licenses") ? "2026-12-14T10:00:00Z"
                                                                                          : "2026-12-14T09:00:00Z"));
    });
    QCoro::waitFor(model->loadInventory());
    ASSERT_TRUE(model->inventory());
    EXPECT_EQ(model->inventory()->asOf, u"2026-12-14T10:00:00Z");
    EXPECT_EQ(model->automationDevices().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("devices/rename").size() == 1; }));
    EXPECT_EQ(bodyOf(requestsTo("devices/rename")[0]).value("name"), "Lab");

    model->adoptInventory(*DeviceInventory::fromJson(QJsonDocument::fromJson(inventoryAnswer("2026-12-14T09:00:00Z")).object()),
                          kApple.token);
    EXPECT_EQ(model->inventory()->asOf, u"2026-12-14T10:00:00Z"); // an older listing is ignored
    QCoro::waitFor(model->loadInventory());
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(requestsTo("devices/rename").size(), 1); // the failed name is not sent again

    server.setHandler([](const CapturedRequest&) { return FakeAnswer::json(401, "{}"); });
    QCoro::waitFor(model->refreshAutomationDevices());
    EXPECT_TRUE(model->lastInventoryFailed());
    EXPECT_TRUE(model->sessionExpired());
    EXPECT_TRUE(model->automationDevices().isEmpty());
}

TEST_F(AccountModelTests, LaunchLineAndSupportReportOfAFirstStart)
{
    LogCapture log(QStringLiteral("account"));
    auto model = make();
    EXPECT_EQ(log.containing("Account state at launch: device DDDDDDDD, channel direct, signed in = false, session "
                             "expired = false, prerelease = unknown, Our Apps shown = false")
                  .size(),
              1);
    EXPECT_EQ(model->supportReport(),
              QStringLiteral("Orlentis support report\nVersion: 1.2 (7)\nChannel: direct\nModel: Linux\nOS: 12.0\n"
                             "Device ID: %1\nAccount: not signed in\nRelease: service never reached")
                  .arg(QString(43, u'D')));
    EXPECT_FALSE(model->isCurrentToken(QStringLiteral("x")));
    EXPECT_TRUE(model->isCurrentToken(std::nullopt));
}

TEST(ContinuousClockTests, CountsBootTimeAndWakesOnCancel)
{
    const auto clock = ContinuousClock::system();
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const auto expected = std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
    EXPECT_LT(std::chrono::abs(clock->now().time_since_epoch() - expected), 5s);

    const auto before = clock->now();
    QCoro::waitFor(clock->sleep(30ms, {}));
    EXPECT_GE(clock->now() - before, 30ms);

    nimbra::CancelToken cancel;
    QTimer::singleShot(20, [cancel] { cancel.cancel(); });
    QCoro::waitFor(clock->sleep(std::chrono::hours(1), cancel));
    EXPECT_TRUE(cancel.isCancelled());
}

TEST_F(AccountModelTests, EnrollmentsDropAnswersOfAnOlderGenerationAndSendNoExpiredToken)
{
    server.setFallback(FakeAnswer::json(200, checkInAnswer("expired")));
    auto model = make(kApple);
    ASSERT_TRUE(QCoro::waitFor(model->checkIn(QStringLiteral("launch"))));
    ASSERT_TRUE(model->sessionExpired());

    server.setFallback(FakeAnswer::json(200, checkInAnswer("none")));
    const auto successBefore = model->lastSuccessfulCheckIn();
    clock->advance(10s);
    auto older = model->enroll(QStringLiteral("TOKEN1"), std::nullopt, std::nullopt);
    auto newer = model->enroll(QStringLiteral("TOKEN2"), std::nullopt, std::nullopt);
    EXPECT_FALSE(QCoro::waitFor(std::move(older)));
    EXPECT_TRUE(QCoro::waitFor(std::move(newer)));
    EXPECT_EQ(model->enrollmentGeneration(), 2u);
    const auto sent = requestsTo("devices/check-in");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(bodyOf(sent[1]).value("enrollmentToken"), "TOKEN1");
    EXPECT_EQ(bodyOf(sent[2]).value("enrollmentToken"), "TOKEN2");
    EXPECT_FALSE(sent[1].header("Authorization")); // never the expired token with an enrollment
    EXPECT_NE(model->lastSuccessfulCheckIn(), successBefore);

    // A stale generation is refused before anything is sent.
    EXPECT_FALSE(QCoro::waitFor(model->checkIn(QStringLiteral("enrollment"), 0s, AccountModel::CheckInEnrollment{}, 1)));
    EXPECT_EQ(requestsTo("devices/check-in").size(), 3);
}
