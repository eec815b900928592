#include "OrlentisAccounts/EnterpriseAccountChrome.h"
#include "OrlentisAccounts/EnterpriseFleetCSV.h"

#include "NimbraCore/ServiceDate.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const nimbra::Date kNow = *nimbra::ServiceDate::parse(QStringLiteral("2026-12-14T12:00:00Z"));

DeviceInventory::Device device(QString name = QStringLiteral("Desk"))
{
    DeviceInventory::Device d;
    d.id = QStringLiteral("D1");
    d.name = std::move(name);
    d.model = QStringLiteral("Mac");
    d.lastSeenAt = QStringLiteral("2026-12-14T11:00:00Z");
    return d;
}

TEST(EnterpriseFleetCSV, EscapesFormulasAndSeparators)
{
    const std::pair<QString, QString> cases[] = {
        {"Desk", "Desk"},
        {"", ""},
        {"=SUM(A1)", "'=SUM(A1)"},
        {"@cmd", "'@cmd"},
        {"\tTab", "'\tTab"},
        {"+1", "'+1"},
        {"a,b", "\"a,b\""},
        {"a,\"b\"", "\"a,\"\"b\"\"\""},
        {"-a,b", "\"'-a,b\""},
        {"x\ny", "\"x\ny\""},
        {"x\ry", "\"x\ry\""},
        {"mid=dle", "mid=dle"},
    };
    for (const auto& [field, escaped] : cases)
        EXPECT_EQ(EnterpriseFleetCSV::escape(field), escaped) << field.toStdString();

    auto withSerial = device(QStringLiteral("R&D, Lab"));
    withSerial.serial = QStringLiteral("C02X");
    withSerial.deploymentState = QStringLiteral(" Playing ");
    withSerial.statusAt = QStringLiteral("2026-12-14T11:00:00Z");
    EXPECT_EQ(EnterpriseFleetCSV::page({withSerial, device()}, kNow),
              QStringLiteral("\"R&D, Lab\",Mac,2026-12-14T11:00:00Z,C02X,Playing\nDesk,Mac,2026-12-14T11:00:00Z,,Unknown\n"));
    EXPECT_EQ(EnterpriseFleetCSV::page({}, kNow), QString());
}

TEST(EnterpriseFleetCSV, HealthyStatesFromStaleReportsReadUnknown)
{
    struct Case {
        std::optional<QString> state;
        std::optional<QString> statusAt;
        QString lastSeenAt;
        QString label;
    };
    const Case cases[] = {
        {"Playing", "2026-12-14T11:00:00Z", "2026-12-01T00:00:00Z", "Playing"},
        {"Playing", "2026-12-11T12:00:00Z", "2026-12-14T11:00:00Z", "Unknown"},
        {"ONLINE", "not a date", "2026-12-14T11:00:00Z", "ONLINE"},
        {"ONLINE", "not a date", "", "Unknown"},
        {"ok", std::nullopt, "2026-12-11T11:59:59Z", "Unknown"},
        {"degraded", "2026-12-01T00:00:00Z", "2026-12-01T00:00:00Z", "degraded"},
        {std::nullopt, "2026-12-14T11:00:00Z", "2026-12-14T11:00:00Z", "Unknown"},
        {"  \n", "2026-12-14T11:00:00Z", "2026-12-14T11:00:00Z", "Unknown"},
    };
    for (const Case& c : cases) {
        auto d = device();
        d.deploymentState = c.state;
        d.statusAt = c.statusAt;
        d.lastSeenAt = c.lastSeenAt;
        EXPECT_EQ(d.fleetDeploymentLabel(kNow), c.label) << c.state.value_or("-").toStdString() << " " << c.statusAt.value_or("-").toStdString();
    }
}

TEST(EnterpriseAccountChrome, RolesAndBlocksDecideTheActions)
{
    const auto organization = [](bool corporate, EnterpriseRole role) {
        return std::optional<EnterpriseOrganization>(EnterpriseOrganization{.accountID = "o", .corporate = corporate, .role = role});
    };
    using namespace EnterpriseAccountChrome;
    EXPECT_FALSE(isCorporateAdministrator(std::nullopt));
    EXPECT_FALSE(offersExport(true, std::nullopt));
    EXPECT_FALSE(offersMembershipEditing(std::nullopt));
    EXPECT_FALSE(isCorporateAdministrator(organization(true, EnterpriseRole::unknown)));
    EXPECT_TRUE(isCorporateAdministrator(organization(true, EnterpriseRole::admin)));
    EXPECT_TRUE(offersExport(true, organization(true, EnterpriseRole::admin)));
    EXPECT_FALSE(offersExport(false, organization(true, EnterpriseRole::admin)));
    EXPECT_FALSE(offersMembershipEditing(organization(true, EnterpriseRole::admin)));
    EXPECT_TRUE(offersMembershipEditing(organization(true, EnterpriseRole::owner)));
    EXPECT_FALSE(isCorporateAdministrator(organization(false, EnterpriseRole::owner)));
    EXPECT_FALSE(offersMembershipEditing(organization(false, EnterpriseRole::owner)));

    struct Case {
        std::optional<bool> blocked;
        std::optional<QString> reason;
        bool unregister;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},
        {true, std::nullopt, false},
        {false, QStringLiteral("replaced-device"), false},
        {false, QStringLiteral("unregister"), true},
        {true, QStringLiteral("unregister"), false},
        {true, QStringLiteral("replaced-device"), false},
    };
    for (const Case& c : cases) {
        auto d = device();
        d.blocked = c.blocked;
        d.blockReason = c.reason;
        EXPECT_EQ(actions(true, d, false), (DeviceActions{.unregister = c.unregister, .remove = false}));
        EXPECT_EQ(actions(true, d, true), (DeviceActions{.unregister = c.unregister, .remove = false}));
        EXPECT_EQ(actions(false, d, false), (DeviceActions{.unregister = false, .remove = true}));
    }
    auto replacedBlocked = device();
    replacedBlocked.blocked = true;
    replacedBlocked.blockReason = QStringLiteral("replaced-device");
    EXPECT_TRUE(replacedBlocked.isReplacedDevice());
    EXPECT_FALSE(replacedBlocked.isUnregisteredBlock());
}

} // namespace
