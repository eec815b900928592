#include "NimbraCore/ServiceSnapshot.h"
#include "NimbraCore/ServiceStatus.h"

#include "JsonText.h"

#include <gtest/gtest.h>

using namespace nimbra;
using nimbra::test::object;

namespace {

QByteArray written(const QJsonObject& object)
{
    return *json::write(object);
}

} // namespace

TEST(ServiceStatus, EmptyObjectTakesDefaultsAndWritesOnlyTheFlags)
{
    const auto status = ServiceStatus::fromJson(QJsonObject());
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ServiceStatus{});
    EXPECT_FALSE(status->accountConfigured);
    EXPECT_TRUE(status->diagnosticsEnabled);
    EXPECT_EQ(written(status->toJson()), R"({"accountConfigured":false,"diagnosticsEnabled":true})");
}

TEST(ServiceStatus, DecodesEveryKeyAndRoundTrips)
{
    const auto status = ServiceStatus::fromJson(object(
        R"({"service":"nimbra","project":"orlentis","productionVersion":"1.4","minimumVersion":"1.0",
            "isPrerelease":false,"isDeprecated":true,"accountConfigured":true,"diagnosticsEnabled":false,
            "session":"valid"})"));
    ASSERT_TRUE(status);
    const ServiceStatus expected{QStringLiteral("nimbra"), QStringLiteral("orlentis"), QStringLiteral("1.4"),
                                 QStringLiteral("1.0"), false, true, true, false};
    EXPECT_EQ(*status, expected);
    EXPECT_EQ(ServiceStatus::fromJson(expected.toJson()), expected);
}

TEST(ServiceStatus, NullIsAbsentAndWrongTypesFail)
{
    EXPECT_EQ(ServiceStatus::fromJson(object(R"({"isPrerelease":null,"diagnosticsEnabled":null})")), ServiceStatus{});
    for (const char* bad : {R"({"isPrerelease":"false"})", R"({"service":3})", R"({"accountConfigured":1})",
                            R"({"minimumVersion":["1.0"]})"}) {
        EXPECT_FALSE(ServiceStatus::fromJson(object(bad))) << bad;
    }
}

TEST(ServiceStatus, ShowsOurAppsOnlyForAKnownRelease)
{
    for (const auto& [prerelease, shows] :
         {std::pair{std::optional<bool>{}, false}, std::pair{std::optional<bool>{true}, false},
          std::pair{std::optional<bool>{false}, true}}) {
        ServiceStatus status;
        status.isPrerelease = prerelease;
        EXPECT_EQ(status.showsOurApps(), shows);
    }
}

TEST(ServiceStatus, ProvisionalRecomputesFlagsOnlyWhenThePrereleaseFlagIsKnown)
{
    ServiceStatus status{QStringLiteral("nimbra"), QStringLiteral("orlentis"), QStringLiteral("1.4"),
                         QStringLiteral("1.2"), std::nullopt, true, true, false};
    const ServiceStatus unknown = status.provisional(u"1.0");
    EXPECT_EQ(unknown.isPrerelease, std::nullopt);
    EXPECT_EQ(unknown.isDeprecated, std::nullopt);
    EXPECT_EQ(unknown.productionVersion, status.productionVersion);

    status.isPrerelease = false;
    const ServiceStatus older = status.provisional(u"1.0");
    EXPECT_EQ(older.isPrerelease, false);
    EXPECT_EQ(older.isDeprecated, true);
    EXPECT_EQ(status.provisional(u"1.5").isPrerelease, true);
    EXPECT_EQ(status.provisional(u"1.5").isDeprecated, false);
    const ServiceStatus unreadable = status.provisional(u"1.5b");
    EXPECT_EQ(unreadable.isPrerelease, std::nullopt);
    EXPECT_EQ(unreadable.isDeprecated, std::nullopt);
    EXPECT_EQ(unreadable.accountConfigured, true);
    EXPECT_EQ(unreadable.diagnosticsEnabled, false);
}

TEST(ServiceSnapshot, UsesTheKeptStatusOnlyForTheSameApplicationAndChannel)
{
    ServiceStatus status;
    status.productionVersion = QStringLiteral("1.3");
    status.isPrerelease = false;
    status.isDeprecated = false;
    const ServiceSnapshot snapshot{status, QStringLiteral("com.tessmor.Orlentis"), QStringLiteral("1.3"),
                                   DistributionChannel::direct(), Date::fromSecondsSinceReferenceDate(10)};
    ClientIdentity identity{QStringLiteral("com.tessmor.Orlentis"), QStringLiteral("1.3"), QStringLiteral("9"),
                            DistributionChannel::direct(), ClientPlatform::linux};

    EXPECT_EQ(snapshot.statusFor(identity), (ServiceSnapshot::KeptStatus{status, false}));

    identity.version = QStringLiteral("1.4");
    const auto updated = snapshot.statusFor(identity);
    ASSERT_TRUE(updated);
    EXPECT_TRUE(updated->provisional);
    EXPECT_EQ(updated->status.isPrerelease, true);
    EXPECT_EQ(updated->status.isDeprecated, false);

    for (const auto& other : {ClientIdentity{identity.bundleID, identity.version, {}, DistributionChannel::appStore(),
                                             ClientPlatform::linux},
                              ClientIdentity{identity.bundleID, identity.version, {}, DistributionChannel{"Direct"},
                                             ClientPlatform::linux},
                              ClientIdentity{QStringLiteral("com.tessmor.orlentis"), QStringLiteral("1.3"), {},
                                             DistributionChannel::direct(), ClientPlatform::linux}}) {
        EXPECT_EQ(snapshot.statusFor(other), std::nullopt);
    }
}

TEST(ServiceSnapshot, RoundTripsAndRequiresEveryKey)
{
    ServiceStatus status;
    status.service = QStringLiteral("nimbra");
    const ServiceSnapshot snapshot{status, QStringLiteral("com.tessmor.Orlentis"), QStringLiteral("1.3"),
                                   DistributionChannel::unspecified(), Date::fromSecondsSinceReferenceDate(789.125)};
    const QJsonObject encoded = snapshot.toJson();
    EXPECT_EQ(written(encoded),
              R"({"appVersion":"1.3","bundleID":"com.tessmor.Orlentis","channel":"","checkedAt":789.125,)"
              R"("status":{"accountConfigured":false,"diagnosticsEnabled":true,"service":"nimbra"}})");
    EXPECT_EQ(ServiceSnapshot::fromJson(encoded), snapshot);

    for (const char* key : {"status", "bundleID", "appVersion", "channel", "checkedAt"}) {
        QJsonObject incomplete = encoded;
        incomplete.remove(QString::fromUtf8(key));
        const auto decoded = ServiceSnapshot::fromJson(incomplete);
        ASSERT_FALSE(decoded) << key;
        EXPECT_EQ(decoded.error().path, QString::fromUtf8(key));
    }
    QJsonObject badStatus = encoded;
    badStatus.insert(QStringLiteral("status"), object(R"({"isPrerelease":"yes"})"));
    EXPECT_EQ(ServiceSnapshot::fromJson(badStatus).error().path, QStringLiteral("status.isPrerelease"));
}
