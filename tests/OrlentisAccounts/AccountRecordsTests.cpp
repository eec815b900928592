#include "NimbraCore/Date.h"
#include "NimbraCore/ServiceDate.h"
#include "OrlentisAccounts/BackendError.h"
#include "OrlentisAccounts/CheckInResponse.h"
#include "OrlentisAccounts/DeviceInventory.h"
#include "OrlentisAccounts/ServiceSnapshot.h"
#include "OrlentisAccounts/StoredAccount.h"

#include <QDateTime>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

QJsonObject object(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

template <typename T>
auto decode(const char* text)
{
    return T::fromJson(object(text));
}

} // namespace

TEST(StoredAccountTests, DecodesDefaultsAndRefusesWhatItCannotTrust)
{
    const auto minimal = decode<StoredAccount>(R"({"accountID":"A","token":"T","appleUserID":"U"})");
    ASSERT_TRUE(minimal.has_value());
    EXPECT_EQ(minimal->recordVersion, 1);
    EXPECT_TRUE(minimal->isAppleSession());
    EXPECT_EQ(minimal->email, u"");
    EXPECT_FALSE(minimal->organizationID);
    EXPECT_FALSE(minimal->stateVersion);

    struct Case {
        const char* json;
        const char* failure; // nullptr: decodes
    } cases[] = {
        {R"({"accountID":"A","token":"T"})", "missing Apple subject"},
        {R"({"accountID":"A","token":"T","appleUserID":""})", "missing Apple subject"},
        {R"({"accountID":"A","token":"T","recordVersion":2})", nullptr},
        {R"({"accountID":"A","token":"T","authenticationKind":"device"})", nullptr},
        {R"({"accountID":"A","token":"T","authenticationKind":"Apple","appleUserID":"U"})", "unknown authentication kind"},
        {R"({"accountID":"A","appleUserID":"U"})", "missing"},
        {R"({"accountID":"A","token":5,"appleUserID":"U"})", "wrong type"},
    };
    for (const auto& c : cases) {
        const auto decoded = decode<StoredAccount>(c.json);
        if (!c.failure) {
            EXPECT_TRUE(decoded.has_value()) << c.json;
            continue;
        }
        ASSERT_FALSE(decoded.has_value()) << c.json;
        EXPECT_EQ(decoded.error().reason, QString::fromUtf8(c.failure)) << c.json;
    }
}

TEST(StoredAccountTests, MemberwiseRulesApplyOnlyToDeviceSessionsAndTheRoundTripIsExact)
{
    using Kind = StoredAccount::AuthenticationKind;
    const auto device = StoredAccount::make(1, Kind::device, "ORG", std::nullopt, "T", "", "", "Org", std::nullopt);
    EXPECT_EQ(device.recordVersion, 2);
    EXPECT_EQ(device.organizationID, u"ORG");
    EXPECT_EQ(StoredAccount::make(5, Kind::device, "O", std::nullopt, "T", "", "", "", 3).recordVersion, 5);
    const auto apple = StoredAccount::make(1, Kind::apple, "A", std::nullopt, "T", "U", "e@x", "Pat", std::nullopt);
    EXPECT_EQ(apple.recordVersion, 1);
    EXPECT_FALSE(apple.organizationID);

    const QJsonObject encoded = apple.toJson();
    EXPECT_FALSE(encoded.contains(u"organizationID"));
    EXPECT_FALSE(encoded.contains(u"stateVersion"));
    EXPECT_EQ(encoded.size(), 7);
    EXPECT_EQ(StoredAccount::fromJson(encoded), apple);
    // An Apple record of version 1 without the organization rules reads back unchanged too.
    StoredAccount odd{.recordVersion = 1, .authenticationKind = Kind::device, .accountID = "D", .token = "T"};
    EXPECT_EQ(StoredAccount::fromJson(odd.toJson()), odd);
}

TEST(CheckInResponseTests, ReadsSessionTextsLeniently)
{
    const auto answer = decode<CheckInResponse>(
        R"({"accountConfigured":true,"diagnosticsEnabled":false,"session":"paused-by-admin","sessionKind":"Device",
            "configurationFetch":"paused","organization":{"accountID":"ORG"},"stateVersion":4})");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->session, CheckInResponse::Session::expired);
    EXPECT_FALSE(answer->sessionKind);
    EXPECT_EQ(answer->configurationFetch, CheckInResponse::ConfigurationFetch::paused);
    EXPECT_EQ(answer->organization->name, u"");
    EXPECT_TRUE(answer->status.accountConfigured);

    EXPECT_FALSE(decode<CheckInResponse>(R"({"accountConfigured":true,"diagnosticsEnabled":true})"));
    EXPECT_FALSE(decode<CheckInResponse>(R"({"accountConfigured":true,"diagnosticsEnabled":true,"session":1})"));
    // The two switches are required here, unlike the framework's defaults.
    EXPECT_FALSE(decode<CheckInResponse>(R"({"diagnosticsEnabled":true,"session":"valid"})"));
    EXPECT_EQ(decode<CheckInResponse>(
                  R"({"accountConfigured":true,"diagnosticsEnabled":true,"session":"valid","configurationFetch":"x"})")
                  ->configurationFetch,
              std::nullopt);
}

TEST(DeviceInventoryTests, DecodesStrictlyExceptTheBlockedFlag)
{
    const auto empty = decode<DeviceInventory>(R"({"asOf":"2026-12-14T00:00:00Z"})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->devices.isEmpty());
    EXPECT_FALSE(empty->nextDeviceCursor);
    EXPECT_FALSE(decode<DeviceInventory>(R"({"asOf":"x","devices":[{"id":"a","name":"n","platform":"p","model":"m",
        "lastSeenAt":"t"}]})"));

    const std::pair<const char*, std::optional<bool>> blocked[] = {
        {"1", true}, {"0", false}, {"true", true}, {"\"yes\"", std::nullopt}, {"null", std::nullopt},
        {"1.5", std::nullopt}, {"-3", true},
    };
    for (const auto& [value, expected] : blocked) {
        const QByteArray text = QByteArray(R"({"id":"a","name":"n","platform":"p","model":"m","lastSeenAt":"t",)")
                                + R"("linked":true,"blocked":)" + value + "}";
        const auto device = DeviceInventory::Device::fromJson(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(device.has_value()) << value;
        EXPECT_EQ(device->blocked, expected) << value;
    }
}

TEST(DeviceInventoryTests, MergesPagesInPlaceAndJudgesStaleness)
{
    auto device = [](const char* id, const char* name) {
        return DeviceInventory::Device{.id = id, .name = name, .platform = "Linux", .model = "m", .lastSeenAt = "t"};
    };
    const DeviceInventory held{.asOf = "1", .devices = {device("A", "a"), device("B", "b")}, .changed = true,
                               .nextDeviceCursor = "c1", .stateVersion = 7, .deviceCount = 3};
    const DeviceInventory page{.asOf = "2", .devices = {device("B", "b2"), device("C", "c")}};
    const auto merged = held.merging(page);
    ASSERT_EQ(merged.devices.size(), 3);
    EXPECT_EQ(merged.devices[0].name, u"a");
    EXPECT_EQ(merged.devices[1].name, u"b2");
    EXPECT_EQ(merged.devices[2].id, u"C");
    EXPECT_EQ(merged.asOf, u"2");
    EXPECT_FALSE(merged.changed);
    EXPECT_FALSE(merged.nextDeviceCursor);
    EXPECT_EQ(merged.stateVersion, 7);
    EXPECT_EQ(merged.deviceCount, 3);
    EXPECT_FALSE(merged.device(u"c"));
    EXPECT_EQ(merged.device(u"C")->name, u"c");

    const nimbra::Date now = *nimbra::ServiceDate::parse(QStringLiteral("2026-12-14T12:00:00Z"));
    auto at = [&](double hoursBefore) { return now.addingSeconds(-hoursBefore * 3600); };
    auto text = [](nimbra::Date date) {
        return QDateTime::fromSecsSinceEpoch(qint64(date.secondsSinceReferenceDate()) + 978307200, Qt::UTC)
            .toString(Qt::ISODate);
    };
    auto report = device("A", "a");
    report.statusAt = "not a date";
    report.lastSeenAt = text(at(47));
    EXPECT_FALSE(report.deploymentStatusIsStale(now));
    report.lastSeenAt = text(at(49));
    EXPECT_TRUE(report.deploymentStatusIsStale(now));
    report.statusAt = text(at(48));
    EXPECT_FALSE(report.deploymentStatusIsStale(now)); // exactly 48 hours is not stale
    report.statusAt = text(at(-1));
    EXPECT_FALSE(report.deploymentStatusIsStale(now));
    report.statusAt = std::nullopt;
    report.lastSeenAt = "unreadable";
    EXPECT_TRUE(report.deploymentStatusIsStale(now));
}

TEST(BackendErrorTests, SaysWhatWentWrong)
{
    EXPECT_EQ(BackendError::status(500).errorDescription(),
              u"The Orlentis service could not complete the request (HTTP 500).");
    EXPECT_EQ(BackendError::status(401).errorDescription(), u"Your sign-in expired. Sign in with Apple again.");
    // The transport's short words become sentences that end as sentences do.
    const std::pair<const char*, const char16_t*> transports[] = {
        {"timed out", u"Could not reach the Orlentis service: timed out."},
        {"offline", u"Could not reach the Orlentis service: this computer is offline. Connect to the internet, then try again."},
        {"unavailable", u"Could not reach the Orlentis service. Check the internet connection, then try again."},
    };
    for (const auto& [word, sentence] : transports)
        EXPECT_EQ(BackendError::transport(word).errorDescription(), QString::fromUtf16(sentence)) << word;
    EXPECT_TRUE(BackendError::status(413).errorDescription().endsWith(u"support@tessmor.com."));
}

TEST(ServiceSnapshotTests, PrereleaseAndProvisionalStatus)
{
    const std::tuple<const char*, std::optional<QString>, std::optional<bool>> cases[] = {
        {"2.1", "2.0.9", true}, {"2.1", "2.1.0", false}, {"2.1", "   ", true}, {"2.1", std::nullopt, true},
        {"2.1", "2.x", std::nullopt}, {"2.1.0.1", "2.0", std::nullopt}, {"1234567890", "1", std::nullopt},
        {"01.2", "1.1.9", true}, {"2.1 ", "2.0", std::nullopt},
    };
    for (const auto& [version, production, expected] : cases)
        EXPECT_EQ(ServiceStatus::isPrereleaseVersion(QString::fromUtf8(version), production), expected) << version;

    EXPECT_TRUE(ServiceStatus{.isPrerelease = false}.showsOurApps());
    EXPECT_FALSE(ServiceStatus{.isPrerelease = true}.showsOurApps());
    EXPECT_FALSE(ServiceStatus{}.showsOurApps());

    const nimbra::ClientIdentity identity{.bundleID = "com.tessmor.Orlentis", .version = "1.2",
                                          .channel = {QStringLiteral("direct")}};
    // The status apart: nested in the snapshot's initializer GCC 12 takes its optional for uninitialized.
    const ServiceStatus status{.productionVersion = "1.1", .isPrerelease = false};
    ServiceSnapshot snapshot{.status = status,
                             .bundleID = "com.tessmor.Orlentis", .appVersion = "1.0", .channel = {"direct"}};
    const auto kept = snapshot.statusFor(identity);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->provisional);
    EXPECT_EQ(kept->status.isPrerelease, true);
    snapshot.appVersion = "1.2";
    EXPECT_EQ(snapshot.statusFor(identity), (ServiceSnapshot::KeptStatus{snapshot.status, false}));
    snapshot.appVersion = "1.0";
    snapshot.status.isPrerelease = std::nullopt;
    EXPECT_EQ(snapshot.statusFor(identity)->status.isPrerelease, std::nullopt);
    snapshot.channel = {"mac-app-store"};
    EXPECT_FALSE(snapshot.statusFor(identity));

    EXPECT_EQ(ServiceSnapshot::fromJson(snapshot.toJson()), snapshot);
    EXPECT_EQ(snapshot.toJson().size(), 4);
}
