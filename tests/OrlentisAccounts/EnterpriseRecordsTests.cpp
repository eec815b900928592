#include "OrlentisAccounts/DeploymentStatus.h"
#include "OrlentisAccounts/EnterpriseAdministrator.h"

#include "NimbraCore/Json.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orlentis;

namespace {

QJsonObject enterpriseObject(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(EnterpriseRecords, OrganizationsReadOlderKeysAndLenientFlags)
{
    struct Case {
        const char* json;
        QString accountID;
        bool corporate;
        EnterpriseRole role;
        bool tokenCreated;
        std::optional<std::int64_t> stateVersion;
    };
    const Case cases[] = {
        {R"({"organizationAccountID":"o1","revision":7})", "o1", false, EnterpriseRole::unknown, false, 7},
        {R"({"accountID":"a","organizationAccountID":"o","stateVersion":3,"revision":7})", "a", false, EnterpriseRole::unknown, false, 3},
        {R"({"accountID":"a","corporate":1,"deploymentTokenCreated":true,"role":"owner"})", "a", true, EnterpriseRole::owner, true, std::nullopt},
        {R"({"accountID":"a","corporate":0,"deploymentTokenCreated":"yes","role":"Owner"})", "a", false, EnterpriseRole::unknown, false, std::nullopt},
        {R"({"accountID":"a","corporate":1.5,"deploymentTokenCreated":-2,"role":"admin"})", "a", false, EnterpriseRole::admin, true, std::nullopt},
        {R"({"accountID":"a","corporate":null,"role":"viewer"})", "a", false, EnterpriseRole::unknown, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto organization = EnterpriseOrganization::fromJson(enterpriseObject(c.json));
        ASSERT_TRUE(organization.has_value()) << c.json;
        EXPECT_EQ(organization->accountID, c.accountID) << c.json;
        EXPECT_EQ(organization->corporate, c.corporate) << c.json;
        EXPECT_EQ(organization->role, c.role) << c.json;
        EXPECT_EQ(organization->deploymentTokenCreated, c.tokenCreated) << c.json;
        EXPECT_EQ(organization->stateVersion, c.stateVersion) << c.json;
    }
    EXPECT_EQ(EnterpriseOrganization::fromJson(enterpriseObject(R"({"name":"x"})")).error().path, QStringLiteral("organizationAccountID"));
    EXPECT_FALSE(EnterpriseOrganization::fromJson(enterpriseObject(R"({"accountID":"a","role":3})")).has_value());
    // One bad organization fails the whole listing.
    EXPECT_EQ(EnterpriseOrganizationList::fromJson(enterpriseObject(R"({"organizations":[{"accountID":"a"},{"role":"owner"}]})")).error().path,
              QStringLiteral("organizations[1].organizationAccountID"));
    EXPECT_FALSE(EnterpriseOrganizationList::fromJson(enterpriseObject("{}")).has_value());
}

TEST(EnterpriseRecords, AdministratorsAndTokenAnswersDecodeWithTheirDefaults)
{
    const auto list = EnterpriseAdministratorList::fromJson(enterpriseObject(R"({"revision":7,"members":[{"accountID":"m1"},{"accountID":"m2","role":"admin","status":"invited","revision":2}]})"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->stateVersion, 7);
    EXPECT_EQ(list->members,
              (QList<EnterpriseAdministrator>{{"m1", EnterpriseRole::unknown, "active", std::nullopt}, {"m2", EnterpriseRole::admin, "invited", 2}}));
    EXPECT_TRUE(EnterpriseAdministratorList::fromJson(enterpriseObject("{}"))->members.isEmpty());

    const auto change = EnterpriseAdministratorChange::fromJson(enterpriseObject(R"({"revision":4,"transferID":"t1","expiresAt":"2026-12-15T00:00:00Z"})"));
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->stateVersion, std::nullopt);
    EXPECT_EQ(change->revision, 4);
    EXPECT_EQ(change->members, std::nullopt);
    EXPECT_EQ(change->transferID, QStringLiteral("t1"));

    const auto token = DeploymentTokenResponse::fromJson(enterpriseObject(R"({"token":"tok","stateVersion":9})"));
    ASSERT_TRUE(token.has_value());
    EXPECT_FALSE(token->created);
    EXPECT_FALSE(token->rotated);
    EXPECT_EQ(token->stateVersion, 9);
    EXPECT_FALSE(DeploymentTokenResponse::fromJson(enterpriseObject(R"({"created":true})")).has_value());
    EXPECT_FALSE(DeploymentTokenResponse::fromJson(enterpriseObject(R"({"token":"t","created":1})")).has_value());
}

TEST(EnterpriseRecords, RequestsLeaveOutWhatIsAbsent)
{
    const EnterpriseAdministratorRequest bare{"org", "REQ", 5, std::nullopt, EnterpriseRole::unknown};
    EXPECT_EQ(nimbra::json::write(bare.toJson()).value(), QByteArray(R"({"organizationAccountID":"org","requestID":"REQ","revision":5})"));
    const EnterpriseAdministratorRequest full{"org", "REQ", 5, QStringLiteral("m"), EnterpriseRole::admin, QStringLiteral("t"), 2};
    EXPECT_EQ(nimbra::json::write(full.toJson()).value(),
              QByteArray(R"({"memberAccountID":"m","memberRevision":2,"organizationAccountID":"org","requestID":"REQ","revision":5,"role":"admin","transferID":"t"})"));
    EXPECT_EQ(nimbra::json::write(EnterpriseDeviceRequest{"org", "REQ", 3, "D1"}.toJson()).value(),
              QByteArray(R"({"deviceID":"D1","organizationAccountID":"org","requestID":"REQ","revision":3})"));
}

nimbra::Date at1970(double seconds)
{
    return nimbra::Date::fromSecondsSince1970(seconds);
}

TEST(DeploymentStatus, WritesEveryMemberWithNullsAndCleanedTexts)
{
    EXPECT_EQ(nimbra::json::write(DeploymentStatus{}.toJson()).value(),
              QByteArray(R"({"appliedFingerprint":null,"connected":0,"expected":0,"lastApply":null,"lastFetchAttempt":null,)"
                         R"("lastSuccess":null,"nextRenewal":null,"playback":"unknown","result":"unknown","schemaVersion":1,"statusVersion":1})"));
    for (const auto& [seconds, milliseconds] : {std::pair{1.5, 1500}, {1.0006, 1001}, {1.0004, 1000}, {-1.0006, -1001}, {-1.5, -1500}})
        EXPECT_EQ(DeploymentStatus::milliseconds(at1970(seconds)), milliseconds) << seconds;
    EXPECT_EQ(DeploymentStatus::milliseconds(at1970(1e16)), std::nullopt);
    EXPECT_EQ(DeploymentStatus::milliseconds(at1970(std::numeric_limits<double>::infinity())), std::nullopt);

    const QString hex64(64, u'a');
    struct Case {
        DeploymentStatus status;
        bool admitted;
        QJsonValue fingerprint;
        QString result;
    };
    const Case cases[] = {
        {{.appliedFingerprint = hex64, .resultCode = QStringLiteral("Fetch-OK")}, true, hex64, "fetch-ok"},
        {{.appliedFingerprint = hex64 + u'a', .resultCode = QStringLiteral("bad_code")}, true, QJsonValue::Null, "unknown"},
        {{.appliedFingerprint = QStringLiteral("ABCDEF"), .resultCode = QString(41, u'a')}, true, QJsonValue::Null, "unknown"},
        {{.appliedFingerprint = QString(129, u'a')}, false, {}, {}},
        {{.appliedFingerprint = QStringLiteral("a b")}, false, {}, {}},
        {{.resultCode = QString(65, u'a')}, false, {}, {}},
        {{.connectedCount = -1}, false, {}, {}},
        {{.lastApply = at1970(std::nan(""))}, false, {}, {}},
        {{.nextRenewal = at1970(1e17)}, false, {}, {}},
    };
    for (const Case& c : cases) {
        const auto admitted = c.status.acceptedForCheckIn();
        EXPECT_EQ(admitted.has_value(), c.admitted) << c.status.appliedFingerprint.value_or("-").toStdString();
        if (!admitted)
            continue;
        EXPECT_EQ(*admitted, c.status);
        const QJsonObject json = admitted->toJson();
        EXPECT_EQ(json.value("appliedFingerprint"), c.fingerprint);
        EXPECT_EQ(json.value("result").toString(), c.result);
    }
}

TEST(DeploymentStatus, ReadsOlderNamesAndRefusesOtherSchemas)
{
    const auto status = DeploymentStatus::fromJson(enterpriseObject(R"({"schemaVersion":1,"resultCode":"transport","connectedCount":3,"lastSuccess":1500})"));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->resultCode, QStringLiteral("transport"));
    EXPECT_EQ(status->connectedCount, 3);
    EXPECT_EQ(status->playback, DeploymentStatus::Playback::unknown);
    EXPECT_EQ(status->lastSuccess->secondsSince1970(), 1.5);
    EXPECT_EQ(DeploymentStatus::fromJson(enterpriseObject(R"({"schemaVersion":1,"result":"a","resultCode":"b"})"))->resultCode, QStringLiteral("a"));
    for (const char* bad : {R"({"schemaVersion":2})", R"({})", R"({"schemaVersion":null})"})
        EXPECT_EQ(DeploymentStatus::fromJson(enterpriseObject(bad)).error().reason, QStringLiteral("unsupported deployment status")) << bad;
    EXPECT_FALSE(DeploymentStatus::fromJson(enterpriseObject(R"({"schemaVersion":1,"playback":"Playing"})")).has_value());
}

TEST(EnrollmentField, CleansTokensAndSerialNumbers)
{
    EXPECT_EQ(EnrollmentField::token(QStringLiteral(" \n tok-1 \t")), QStringLiteral("tok-1"));
    EXPECT_EQ(EnrollmentField::token(QString(200, u'x')), QString(200, u'x'));
    for (const QString& bad : {QStringLiteral("a b"), QStringLiteral("a$"), QString(201, u'x'), QStringLiteral("   "), QStringLiteral("a\u00a0b")})
        EXPECT_EQ(EnrollmentField::token(bad), std::nullopt) << bad.toStdString();
    EXPECT_EQ(EnrollmentField::token(std::nullopt), std::nullopt);

    EXPECT_EQ(EnrollmentField::serialNumber(QStringLiteral("  C02XL0ABCD\n")), QStringLiteral("C02XL0ABCD"));
    for (const QString& bad : {QString(33, u'A'), QString(), QStringLiteral("C02-X"), QStringLiteral("C\u00e9")})
        EXPECT_EQ(EnrollmentField::serialNumber(bad), std::nullopt) << bad.toStdString();
}

} // namespace
