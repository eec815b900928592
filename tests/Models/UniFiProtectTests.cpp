#include "Models/UniFiProtectCameraReference.h"
#include "Models/UniFiProtectSystemRecord.h"

#include "NimbraCore/UuidText.h"

#include "TestJson.h"

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QUuid kSystemA = *nimbra::parseUuid(u"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
const QUuid kSystemB = *nimbra::parseUuid(u"11111111-2222-4333-8444-555555555555");

UniFiProtectSystemIdentity ids(std::optional<QString> hardware, std::optional<QString> mac,
                               std::optional<QString> host = {}, std::optional<QString> shortName = {})
{
    return UniFiProtectSystemIdentity::make(hardware, mac, host, shortName);
}

UniFiProtectSystemRecord system(const QString& host, std::int64_t port, std::optional<QString> apiKey = {},
                                const QString& password = QStringLiteral("pw"))
{
    return UniFiProtectSystemRecord::make(kSystemA, QStringLiteral("Console"), host, port, QStringLiteral("admin"), password,
                                          apiKey, std::nullopt, nimbra::Date(), nimbra::Date());
}

UniFiProtectCameraReference camera(const QUuid& system, const QString& cameraID, std::optional<QString> mac = {},
                                   std::optional<UniFiProtectSystemIdentity> identity = {})
{
    return UniFiProtectCameraReference::make(system, identity, cameraID, mac, QStringLiteral("Door"), {}, {}, {}, {}, {},
                                             {}, {});
}

} // namespace

TEST(UniFiProtectSystemIdentity, Matching)
{
    struct Case {
        const char* what;
        UniFiProtectSystemIdentity mine, theirs;
        bool matches;
    };
    const Case cases[] = {
        {"hardware decides", ids(QStringLiteral("HW1"), QStringLiteral("aa")), ids(QStringLiteral("hw1"), QStringLiteral("bb")), true},
        {"different hardware wins over equal MAC", ids(QStringLiteral("HW1"), QStringLiteral("aa")),
         ids(QStringLiteral("HW2"), QStringLiteral("aa")), false},
        {"placeholder hardware falls to MAC", ids(QStringLiteral("Unknown"), QStringLiteral("AA:BB:CC:DD:EE:FF")),
         ids(QStringLiteral("HW2"), QStringLiteral(" aa:bb:cc:dd:ee:ff ")), true},
        {"zero MAC falls to host", ids({}, QStringLiteral("00:00:00:00:00:00"), QStringLiteral("host-1")),
         ids({}, QStringLiteral("00:00:00:00:00:00"), QStringLiteral("HOST-1")), true},
        {"twelve zeros is a placeholder", ids({}, QStringLiteral("000000000000")), ids({}, QStringLiteral("000000000000")), false},
        {"short name alone", ids({}, {}, {}, QStringLiteral("UNVR")), ids({}, {}, {}, QStringLiteral("UNVR")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mine.matches(c.theirs), c.matches) << c.what;
    EXPECT_FALSE(ids(QStringLiteral("HW1"), {}).matches(std::nullopt));
}

TEST(UniFiProtectSystemIdentity, MergeAndStoredForm)
{
    const auto merged = ids(QStringLiteral("HW"), {}, {}, QStringLiteral("A")).merged(ids({}, {}, {}, QStringLiteral("B")));
    EXPECT_EQ(merged, ids(QStringLiteral("HW"), {}, {}, QStringLiteral("B")));
    EXPECT_EQ(ids(QStringLiteral(" x "), QStringLiteral("  ")), ids(QStringLiteral("x"), {}));

    // The decoder keeps blanks exactly; only `make` trims.
    const auto stored = decoded<UniFiProtectSystemIdentity>(R"({"hardwareID":" x ","macAddress":null,"other":1})");
    EXPECT_EQ(stored.hardwareID, QStringLiteral(" x "));
    EXPECT_EQ(stored.macAddress, std::nullopt);
    EXPECT_EQ(written(stored.toJson()), QByteArray(R"({"hardwareID":" x "})"));
    EXPECT_FALSE(decodes<UniFiProtectSystemIdentity>(R"({"hostID":7})"));
}

TEST(UniFiProtectSystemRecord, MakeNormalisesDecodeDoesNot)
{
    EXPECT_EQ(system(QStringLiteral(" nvr.local "), 0).port, 443);
    EXPECT_EQ(system(QStringLiteral("nvr"), -1).port, 443);
    EXPECT_EQ(system(QStringLiteral(" nvr.local "), 0).host, QStringLiteral("nvr.local"));
    const auto blankName = UniFiProtectSystemRecord::make(kSystemA, QStringLiteral("   "), QStringLiteral("h"), 443, {}, {},
                                                          QStringLiteral("  "), ids({}, QStringLiteral(" ")), {}, {});
    EXPECT_EQ(blankName.name, QStringLiteral("UniFi Protect"));
    EXPECT_EQ(blankName.apiKey, QString());
    EXPECT_FALSE(blankName.usesAPIKey());
    EXPECT_EQ(blankName.identity, std::nullopt);

    const QByteArray stored = R"({"createdAt":787000000.5,"host":" NVR ","id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3",)"
                              R"("identity":{"hardwareID":"HW"},"name":"  ","password":"p","port":0,"updatedAt":787000100,)"
                              R"("username":"u"})";
    const auto record = decoded<UniFiProtectSystemRecord>(stored);
    EXPECT_EQ(record.port, 0);
    EXPECT_EQ(record.name, QStringLiteral("  "));
    EXPECT_EQ(written(record.toJson()), stored);

    for (const char* key : {"id", "name", "host", "port", "username", "password", "createdAt", "updatedAt"}) {
        QJsonObject object = parseObject(stored);
        object.remove(QLatin1String(key));
        EXPECT_FALSE(UniFiProtectSystemRecord::fromJson(object).has_value()) << key;
    }
    EXPECT_FALSE(decodes<UniFiProtectSystemRecord>(
        R"({"createdAt":1,"host":"h","id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","name":"n","password":"p","port":"443","updatedAt":1,"username":"u"})"));
}

TEST(UniFiProtectSystemRecord, AddressesAndConnections)
{
    EXPECT_EQ(system(QStringLiteral("nvr.local"), 443).displayEndpoint(), QStringLiteral("nvr.local"));
    EXPECT_EQ(system(QStringLiteral("nvr.local"), 7443).displayEndpoint(), QStringLiteral("nvr.local:7443"));
    EXPECT_EQ(system(QStringLiteral("nvr.local"), 443).baseURL()->toString(), QStringLiteral("https://nvr.local:443"));
    EXPECT_EQ(system(QStringLiteral("evil.com/x?"), 443).baseURL(), std::nullopt);
    EXPECT_EQ(system(QStringLiteral("user@evil.com"), 443).baseURL(), std::nullopt);

    const auto key = system(QStringLiteral("NVR.local"), 443, QStringLiteral("k"), QStringLiteral("one"));
    EXPECT_TRUE(key.hasSameConnection(system(QStringLiteral("nvr.LOCAL"), 443, QStringLiteral("k"), QStringLiteral("two"))));
    EXPECT_FALSE(key.hasSameConnection(system(QStringLiteral("nvr.local"), 443)));
    EXPECT_FALSE(key.hasSameConnection(system(QStringLiteral("nvr.local"), 7443, QStringLiteral("k"))));
    EXPECT_TRUE(system(QStringLiteral("h"), 443, QString()).hasSameConnection(system(QStringLiteral("h"), 443)));
    EXPECT_FALSE(system(QStringLiteral("h"), 443).hasSameConnection(system(QStringLiteral("h"), 443, {}, QStringLiteral("x"))));
}

TEST(UniFiProtectSystemRecord, Matching)
{
    auto a = system(QStringLiteral("10.0.0.2"), 443);
    auto b = system(QStringLiteral("10.0.0.9"), 443);
    EXPECT_TRUE(a.matches(b)); // same id
    b.id = kSystemB;
    EXPECT_FALSE(a.matches(b));
    a.identity = ids(QStringLiteral("HW"), {});
    b.identity = ids(QStringLiteral("hw"), {});
    EXPECT_TRUE(a.matches(b));
    b.identity.reset();
    b.host = QStringLiteral("10.0.0.2");
    EXPECT_TRUE(a.matches(b));
}

TEST(UniFiProtectCameraReference, MakeAndStoredForm)
{
    const auto made = UniFiProtectCameraReference::make(kSystemA, ids({}, {}), QStringLiteral(" cam "), QStringLiteral("  "),
                                                        QStringLiteral(" "), QStringLiteral(" 10.0.0.5 "), 0,
                                                        QStringLiteral(" High "), QStringLiteral(""), {}, 1920, 1080);
    EXPECT_EQ(made.systemIdentity, std::nullopt);
    EXPECT_EQ(made.cameraID, QStringLiteral(" cam "));
    EXPECT_EQ(made.cameraMAC, std::nullopt);
    EXPECT_EQ(made.cameraName, QStringLiteral("UniFi Protect Camera"));
    EXPECT_EQ(made.cameraHost, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(made.channelName, QStringLiteral("High"));
    EXPECT_EQ(made.rtspAlias, std::nullopt);

    const QByteArray full = R"({"cameraHost":"10.0.0.5","cameraID":"65a1b2c3d4e5f6a7b8c9d0e1","cameraMAC":"F4E2C6000001",)"
                            R"("cameraName":"Door","channelID":1,"channelName":"Medium","rtspAlias":"AbCdEf",)"
                            R"("streamURL":"rtsps:\/\/10.0.0.2:7441\/AbCdEf?enableSrtp","systemID":)"
                            R"("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","systemIdentity":{"macAddress":"AA"},)"
                            R"("videoHeight":720,"videoWidth":1280})";
    EXPECT_EQ(written(decoded<UniFiProtectCameraReference>(full).toJson()), full);
    EXPECT_EQ(sortedKeys(decoded<UniFiProtectCameraReference>(
                             R"({"systemID":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3","cameraID":"c","cameraName":" "})")
                             .toJson()),
              (QStringList{QStringLiteral("cameraID"), QStringLiteral("cameraName"), QStringLiteral("systemID")}));
    for (const char* bad : {R"({"cameraID":"c","cameraName":"n"})", R"({"systemID":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","cameraName":"n"})",
                            R"({"systemID":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","cameraID":"c"})",
                            R"({"systemID":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","cameraID":"c","cameraName":"n","channelID":"1"})"})
        EXPECT_FALSE(decodes<UniFiProtectCameraReference>(bad)) << bad;
}

TEST(UniFiProtectCameraReference, EndpointAndRTSP)
{
    auto reference = camera(kSystemA, QStringLiteral("65A1b2"));
    EXPECT_EQ(reference.endpointString(), QStringLiteral("unifi-protect://0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3/65A1b2"));
    reference.channelID = 0;
    EXPECT_EQ(reference.endpointString(), QStringLiteral("unifi-protect://0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3/65A1b2?channel=0"));

    reference.rtspAlias = QStringLiteral("N/A");
    EXPECT_FALSE(reference.hasUsableRTSPReference());
    reference.streamURL = QString();
    EXPECT_TRUE(reference.hasUsableRTSPReference());
    reference.streamURL.reset();
    reference.rtspAlias = QStringLiteral("AbCd");
    EXPECT_TRUE(reference.hasUsableRTSPReference());
}

TEST(UniFiProtectCameraReference, Matching)
{
    const auto hw = ids(QStringLiteral("HW"), {});
    struct Case {
        const char* what;
        UniFiProtectCameraReference mine, theirs;
        bool matches;
    };
    const Case cases[] = {
        {"same system and id", camera(kSystemA, QStringLiteral("c1")), camera(kSystemA, QStringLiteral("c1")), true},
        {"id case differs, no MAC", camera(kSystemA, QStringLiteral("c1")), camera(kSystemA, QStringLiteral("C1")), false},
        {"canonically equal ids", camera(kSystemA, QStringLiteral("cam\u00E9")), camera(kSystemA, QStringLiteral("came\u0301")),
         true},
        {"id case differs, same MAC", camera(kSystemA, QStringLiteral("c1"), QStringLiteral("AA:01")),
         camera(kSystemA, QStringLiteral("C1"), QStringLiteral(" aa:01 ")), true},
        {"other system without identity", camera(kSystemA, QStringLiteral("c1"), QStringLiteral("AA")),
         camera(kSystemB, QStringLiteral("c1"), QStringLiteral("AA")), false},
        {"other system, same console", camera(kSystemA, QStringLiteral("c1"), QStringLiteral("AA"), hw),
         camera(kSystemB, QStringLiteral("c2"), QStringLiteral("aa"), hw), true},
        {"placeholder MACs", camera(kSystemA, QStringLiteral("c1"), QStringLiteral("00:00:00:00:00:00")),
         camera(kSystemA, QStringLiteral("c2"), QStringLiteral("00:00:00:00:00:00")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mine.matches(c.theirs), c.matches) << c.what;
}
