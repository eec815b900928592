#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"

#include "Platform/DefaultsDatabase.h"
#include "Support/FakeServiceServer.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::CapturedRequest;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;

namespace {

const StoredAccount kApple{.accountID = "APPLEACCOUNT1", .token = "SESSION1", .appleUserID = "U1", .name = "Pat"};

QString queryValue(const CapturedRequest& request, const QString& name)
{
    return QUrlQuery(QString::fromLatin1(request.target.mid(request.target.indexOf('?') + 1))).queryItemValue(name, QUrl::FullyDecoded);
}

QByteArray page(const QString& prefix, int first, int count, const std::optional<QString>& next, int stateVersion)
{
    QJsonArray devices;
    for (int i = first; i < first + count; ++i) {
        QString name = prefix + QString::number(i);
        if (i == 0)
            name = QStringLiteral("=SUM(A1)");
        else if (i == 1)
            name = QStringLiteral("a,\"b\"");
        else if (i == 2)
            name = QStringLiteral("x\ny");
        devices.append(QJsonObject{{"id", prefix + QString::number(i)}, {"name", name}, {"platform", "macOS"}, {"model", "Mac"},
                                   {"lastSeenAt", "2026-12-14T00:00:00Z"}, {"linked", false}});
    }
    QJsonObject answer{{"asOf", "2026-12-14T00:00:00Z"}, {"devices", devices}, {"stateVersion", stateVersion}};
    if (next)
        answer.insert("nextDeviceCursor", *next);
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

class EnterpriseAdministrationTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/enterprise-defaults.sqlite"));
        ASSERT_TRUE(opened);
        defaults = *opened;
    }

    std::unique_ptr<AccountModel> make(std::optional<StoredAccount> account = kApple)
    {
        if (account) {
            EXPECT_TRUE(store->save(account));
        }
        BackendConfiguration configuration = BackendConfiguration::production();
        configuration.nimbra.baseURL = server.baseURL();
        AccountModel::Services services{
            .client = BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis", .version = "1.2",
                                                                          .build = "7", .channel = {"direct"}}),
            .store = store,
            .defaults = defaults,
            .device = DeviceDescription{.id = QString(43, u'D'), .model = "Linux", .osVersion = "12.0", .locale = "en_US", .name = "Desk"},
            .systemDeviceName = QStringLiteral("Desk"),
        };
        return std::make_unique<AccountModel>(std::move(services));
    }

    FakeServiceServer server;
    std::shared_ptr<DefaultsDatabase> defaults;
    std::shared_ptr<AccountStore> store = std::make_shared<InMemoryAccountStore>();
};

TEST_F(EnterpriseAdministrationTests, OnlyAnIdleAppleSessionSpeaksForOrganizations)
{
    auto device = kApple;
    device.authenticationKind = StoredAccount::AuthenticationKind::device;
    auto model = make(device);
    auto& enterprise = model->enterprise();
    EXPECT_FALSE(enterprise.enterpriseToken());
    EXPECT_FALSE(QCoro::waitFor(enterprise.loadEnterpriseOrganizations()));
    EXPECT_FALSE(QCoro::waitFor(enterprise.rotateDeploymentToken("o", "R", 1)));
    EXPECT_FALSE(QCoro::waitFor(enterprise.loadEnterpriseAdministrators("o")));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(model->notice());
    EXPECT_TRUE(model->hasDeviceSession());
    EXPECT_FALSE(model->hasAppleSession());
    EXPECT_EQ(model->organizationDisplayName(), QStringLiteral("Pat"));
    model->clearDeviceSession();
    EXPECT_FALSE(model->account());
    EXPECT_EQ(model->organizationDisplayName(), QString());

    // No kept revision: the views' writes say so and send nothing.
    auto apple = make(kApple);
    EXPECT_FALSE(QCoro::waitFor(apple->enterprise().saveAdministrator("o", "m", EnterpriseRole::admin)));
    EXPECT_EQ(apple->notice()->title, QStringLiteral("Organization Not Loaded"));
    EXPECT_EQ(apple->notice()->text, QStringLiteral("Refresh the organization and try again."));
    EXPECT_TRUE(server.requests().isEmpty());
    apple->clearDeviceSession();
    EXPECT_TRUE(apple->hasAppleSession());
}

TEST_F(EnterpriseAdministrationTests, RevisionsNeverGoDownWhateverOrderAnswersArriveIn)
{
    server.setHandler([](const CapturedRequest& request) {
        if (request.target.contains("organizations"))
            return FakeAnswer::json(200, R"({"organizations":[{"accountID":"A","stateVersion":5},{"accountID":"B"}]})");
        // The older answer comes slowly, so it lands after the newer one.
        if (queryValue(request, "organizationAccountID") == "A" && request.target.contains("administrators"))
            return FakeAnswer{.status = 200, .body = R"({"members":[],"stateVersion":6})", .dripIntervalMs = 20};
        return FakeAnswer::json(200, R"({"members":[],"stateVersion":9})");
    });
    auto model = make();
    auto& enterprise = model->enterprise();
    ASSERT_TRUE(QCoro::waitFor(enterprise.loadEnterpriseOrganizations()));
    EXPECT_EQ(enterprise.knownRevision("A"), 5);
    EXPECT_EQ(enterprise.knownRevision("B"), std::nullopt);
    EXPECT_EQ(enterprise.organizations().size(), 2);

    auto slow = enterprise.loadEnterpriseAdministrators("A");
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return server.requests().size() == 2; }));
    server.setHandler([](const CapturedRequest&) { return FakeAnswer::json(200, R"({"members":[],"stateVersion":9})"); });
    EXPECT_TRUE(QCoro::waitFor(enterprise.loadEnterpriseAdministrators("A")));
    EXPECT_TRUE(QCoro::waitFor(std::move(slow)));
    EXPECT_EQ(enterprise.knownRevision("A"), 9);
    enterprise.noteEnterpriseRevision(3, "A");
    EXPECT_EQ(enterprise.knownRevision("A"), 9);
}

TEST_F(EnterpriseAdministrationTests, ConflictsSayWhatHappenedAndRefreshTheRevision)
{
    auto model = make();
    auto& enterprise = model->enterprise();
    enterprise.noteEnterpriseRevision(4, "o");

    server.enqueue(FakeAnswer::json(409, R"({"error":"The organization must keep at least one owner."})"));
    EXPECT_FALSE(QCoro::waitFor(enterprise.removeAdministrator("o", "m", 2)));
    EXPECT_EQ(enterprise.administratorRefusal(), QStringLiteral("The organization must keep at least one owner."));
    EXPECT_EQ(model->notice()->text, QStringLiteral("The organization must keep at least one owner."));
    const auto sent = QJsonDocument::fromJson(server.requests().back().body).object();
    EXPECT_EQ(sent.value("revision").toInt(), 4);
    EXPECT_EQ(sent.value("memberRevision").toInt(), 2);
    EXPECT_EQ(sent.value("requestID").toString().size(), 36);

    server.enqueue(FakeAnswer::json(409, R"({"error":"stale"})"));
    server.enqueue(FakeAnswer::json(200, R"({"members":[],"stateVersion":7})"));
    EXPECT_FALSE(QCoro::waitFor(enterprise.saveAdministrator("o", "m", EnterpriseRole::admin)));
    EXPECT_EQ(enterprise.administratorRefusal(), std::nullopt);
    EXPECT_EQ(model->notice()->title, QStringLiteral("Could Not Update Administrators"));
    EXPECT_EQ(model->notice()->text, QStringLiteral("The organization changed. Try again."));
    EXPECT_EQ(enterprise.knownRevision("o"), 7);

    server.enqueue(FakeAnswer::json(201, R"({"revision":8})"));
    EXPECT_TRUE(QCoro::waitFor(enterprise.transferOwnership("o", "m")));
    EXPECT_EQ(enterprise.knownRevision("o"), 8);

    // A token write refused as outdated reloads the organizations and says so.
    server.enqueue(FakeAnswer::json(409, R"({"error":"stale"})"));
    server.enqueue(FakeAnswer::json(200, R"({"organizations":[{"accountID":"o","stateVersion":12}]})"));
    EXPECT_FALSE(QCoro::waitFor(enterprise.rotateDeploymentToken("o", "REQ", 8)));
    EXPECT_EQ(model->notice()->title, QStringLiteral("Could Not Rotate Token"));
    EXPECT_EQ(model->notice()->text, QStringLiteral("The organization changed. Try again."));
    EXPECT_EQ(enterprise.knownRevision("o"), 12);
    EXPECT_TRUE(server.requests().back().target.endsWith("enterprise/organizations"));
}

TEST_F(EnterpriseAdministrationTests, UnregisteringTouchesOnlyTheFleet)
{
    server.setHandler([](const CapturedRequest& request) {
        if (request.target.contains("devices/remove"))
            return FakeAnswer::json(200, page("org", 0, 3, std::nullopt, 3));
        return FakeAnswer::json(200, page("org", 0, 3, std::nullopt, 2));
    });
    auto model = make();
    auto& enterprise = model->enterprise();
    QCoro::waitFor(enterprise.reloadEnterpriseFleet("o"));
    ASSERT_EQ(enterprise.devices().size(), 3);
    EXPECT_EQ(enterprise.knownRevision("o"), 2);
    const auto personsInventory = model->inventory();

    EXPECT_TRUE(QCoro::waitFor(enterprise.unregisterFleetDevice("org1", "o")));
    EXPECT_EQ(model->inventory(), personsInventory);
    EXPECT_EQ(enterprise.knownRevision("o"), 3);
    EXPECT_EQ(enterprise.devices()[1].blocked, true);
    EXPECT_EQ(enterprise.devices()[1].blockReason, QStringLiteral("unregister"));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().back().body).object().value("revision").toInt(), 2);
    // A device no longer listed: the call succeeds and no row changes.
    const auto before = enterprise.devices();
    EXPECT_TRUE(QCoro::waitFor(enterprise.unregisterFleetDevice("gone", "o")));
    EXPECT_EQ(enterprise.devices(), before);
}

TEST_F(EnterpriseAdministrationTests, AReloadDropsTheAnswersOfTheLoadItReplaced)
{
    server.setHandler([](const CapturedRequest& request) {
        if (queryValue(request, "organizationAccountID") == "A") {
            if (queryValue(request, "deviceCursor").isEmpty())
                return FakeAnswer::json(200, page("a", 10, 2, QStringLiteral("a+b/c="), 1));
            return FakeAnswer{.status = 200, .body = page("a", 20, 2, std::nullopt, 1), .dripIntervalMs = 5};
        }
        return FakeAnswer::json(200, page("b", 10, 2, QStringLiteral("next"), 1));
    });
    auto model = make();
    auto& enterprise = model->enterprise();
    QCoro::waitFor(enterprise.reloadEnterpriseFleet("A"));
    ASSERT_EQ(enterprise.deviceCursor(), QStringLiteral("a+b/c="));

    auto held = enterprise.appendEnterpriseFleet("A", enterprise.deviceCursor());
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(queryValue(server.requests()[1], "deviceCursor"), QStringLiteral("a+b/c="));
    EXPECT_TRUE(enterprise.fleetLoading());
    QCoro::waitFor(enterprise.appendEnterpriseFleet("A", enterprise.deviceCursor())); // refused while loading
    EXPECT_EQ(server.requests().size(), 2);

    QCoro::waitFor(enterprise.reloadEnterpriseFleet("B"));
    QCoro::waitFor(std::move(held));
    QStringList ids;
    for (const auto& device : enterprise.devices())
        ids << device.id;
    EXPECT_EQ(ids, (QStringList{"b10", "b11"}));
    EXPECT_EQ(enterprise.fleetOrganizationID(), QStringLiteral("B"));
    EXPECT_EQ(enterprise.deviceCursor(), QStringLiteral("next"));
    EXPECT_FALSE(enterprise.fleetLoading());
}

TEST_F(EnterpriseAdministrationTests, LogsNeverHoldTokensTransfersOrDevices)
{
    orlentis::test::LogCapture log;
    server.setHandler([](const CapturedRequest& request) {
        if (request.target.contains("deployment-token"))
            return FakeAnswer::json(200, R"({"token":"ENROLL-SECRET-77","created":true,"stateVersion":2})");
        if (request.target.contains("transfer"))
            return FakeAnswer::json(200, R"({"stateVersion":3,"transferID":"TRANSFER-SECRET-88"})");
        if (request.target.contains("accept-owner"))
            return FakeAnswer::json(500, R"({"error":"TRANSFER-SECRET-88 unknown"})");
        return FakeAnswer::json(503, page("d", 0, 3, QStringLiteral("CURSOR-SECRET"), 1));
    });
    auto model = make();
    auto& enterprise = model->enterprise();
    enterprise.noteEnterpriseRevision(1, "o");
    ASSERT_TRUE(QCoro::waitFor(enterprise.createDeploymentToken("o", "REQ", 1)));
    ASSERT_TRUE(QCoro::waitFor(enterprise.transferOwnership("o", "m")));
    EXPECT_FALSE(QCoro::waitFor(enterprise.acceptOwnership("o", "TRANSFER-SECRET-88")));
    QCoro::waitFor(enterprise.reloadEnterpriseFleet("o"));
    EXPECT_TRUE(enterprise.fleetFailed());
    EXPECT_FALSE(enterprise.fleetLoading());
    QTemporaryDir folder;
    EXPECT_FALSE(QCoro::waitFor(enterprise.exportEnterpriseFleet("o", folder.filePath("fleet.csv"))));
    const QString text = log.lines().join(u'\n');
    EXPECT_FALSE(text.isEmpty());
    for (const char* secret : {"SESSION1", "ENROLL-SECRET", "TRANSFER-SECRET", "CURSOR-SECRET", "=SUM"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret << "\n" << text.toStdString();
}

class FleetExport : public EnterpriseAdministrationTests {
protected:
    void serveFleet(bool failThirdPage)
    {
        server.setHandler([failThirdPage](const CapturedRequest& request) {
            const QString cursor = queryValue(request, "deviceCursor");
            if (cursor.isEmpty())
                return FakeAnswer::json(200, page("d", 0, 100, QStringLiteral("a+b/c="), 1));
            if (cursor == "a+b/c=")
                return FakeAnswer::json(200, page("d", 100, 100, QStringLiteral("p3"), 1));
            if (failThirdPage)
                return FakeAnswer::json(503, "{}");
            return FakeAnswer::json(200, page("d", 200, 50, QStringLiteral("p3"), 1)); // a repeated cursor ends the list
        });
    }
    QTemporaryDir folder;
};

TEST_F(FleetExport, WritesEveryPageForPythonsCsvReaderWithOwnerOnlyAccess)
{
    serveFleet(false);
    auto model = make();
    const QString path = folder.filePath(QStringLiteral("orlentis-fleet.csv"));
    ASSERT_TRUE(QCoro::waitFor(model->enterprise().exportEnterpriseFleet("o", path)));
    EXPECT_EQ(server.requests().size(), 3);

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import csv,os,stat,sys; rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8'))); "
                                                       "print(len(rows)); print(rows[0]); print(rows[1][0]); print(rows[2][0]); print(repr(rows[3][0])); "
                                                       "print(oct(stat.S_IMODE(os.stat(sys.argv[1]).st_mode))); print(rows[250][0])"),
                  path});
    ASSERT_TRUE(python.waitForFinished(60'000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("251\n['name', 'model', 'lastSeen', 'serial', 'deploymentState']\n'=SUM(A1)\na,\"b\"\n'x\\ny'\n0o600\nd249\n"));
    EXPECT_TRUE(model->enterprise().devices().isEmpty()); // the export leaves the fleet list alone
}

TEST_F(FleetExport, AFailedOrAbandonedExportKeepsTheLastGoodFile)
{
    const QString path = folder.filePath(QStringLiteral("orlentis-fleet.csv"));
    {
        QFile previous(path);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("name,model,lastSeen,serial,deploymentState\nold,Mac,,,Unknown\n");
    }
    const auto original = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    const QByteArray before = original();

    serveFleet(true);
    auto model = make();
    EXPECT_FALSE(QCoro::waitFor(model->enterprise().exportEnterpriseFleet("o", path)));
    EXPECT_EQ(original(), before);
    EXPECT_EQ(model->notice()->title, QStringLiteral("Could Not Export Fleet"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"orlentis-fleet.csv"});

    // Signing out while a page is on its way: false, no notice, the old file still there.
    model->setNotice(std::nullopt);
    server.setHandler([](const CapturedRequest&) { return FakeAnswer{.status = 200, .body = page("d", 0, 1, std::nullopt, 1), .dripIntervalMs = 5}; });
    auto running = model->enterprise().exportEnterpriseFleet("o", path);
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return server.requests().size() == 4; }));
    model->signOutLocally();
    EXPECT_FALSE(QCoro::waitFor(std::move(running)));
    EXPECT_FALSE(model->notice());
    EXPECT_EQ(original(), before);
}

} // namespace
