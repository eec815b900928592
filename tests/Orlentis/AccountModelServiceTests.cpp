#include "Orlentis/AccountModelService.h"

#include "Platform/DefaultsDatabase.h"
#include "Support/TestEnvironment.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orlentis;

TEST(AccountModelServiceTests, TheShellReachesTheModelThroughItsService)
{
    const StoredAccount account{.accountID = "ACCOUNT1", .token = "T", .appleUserID = "U"};
    auto defaults = DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
    ASSERT_TRUE(defaults);
    const QString deviceID(43, u'D');
    // Nothing listens there: the rename below is refused on this host and goes nowhere else.
    BackendConfiguration configuration = BackendConfiguration::production();
    configuration.nimbra.baseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    AccountModelService service(std::make_unique<AccountModel>(AccountModel::Services{
        .client = BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "b"}),
        .store = std::make_shared<InMemoryAccountStore>(account),
        .defaults = *defaults,
        .device = DeviceDescription{.id = deviceID, .model = "Linux", .osVersion = {}, .locale = {}, .name = "Desk"},
        .systemDeviceName = QStringLiteral("Desk"),
        .networkEnabled = false,
    }));
    EXPECT_TRUE(service.hasAppleSession());
    EXPECT_EQ(service.automationAccountID(), u"ACCOUNT1");
    EXPECT_EQ(service.automationDeviceID(), deviceID);
    EXPECT_EQ(service.automationDeviceName(), u"Desk");

    const auto inventory = DeviceInventory::fromJson(QJsonDocument::fromJson(
        R"({"asOf":"2026-12-14T00:00:00Z","devices":[{"id":"OTHER","name":"Lab","platform":"Linux","model":"NUC",
            "lastSeenAt":"2026-12-13T00:00:00Z","linked":true}]})").object());
    ASSERT_TRUE(inventory);
    service.model().adoptInventory(*inventory, account.token);
    EXPECT_EQ(service.automationDevices(), (QList<AutomationDevice>{{"OTHER", "Lab", "NUC"}}));

    int renamed = 0;
    service.deviceRenamed = [&] { ++renamed; };
    QCoro::waitFor(service.model().renameThisDevice(QStringLiteral("Office")));
    EXPECT_EQ(renamed, 1);
    EXPECT_EQ(service.automationDeviceName(), u"Office");
}
