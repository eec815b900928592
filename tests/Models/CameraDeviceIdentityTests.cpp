#include "Models/CameraDeviceIdentity.h"

#include "TestJson.h"

using namespace orlentis;
using namespace orlentis::test;

namespace {

CameraDeviceIdentity identity(std::optional<QString> reference, std::optional<QString> serial)
{
    return CameraDeviceIdentity::make(reference, std::nullopt, std::nullopt, std::nullopt, serial, std::nullopt, {});
}

} // namespace

TEST(CameraDeviceIdentity, MakeCleansTexts)
{
    const auto made = CameraDeviceIdentity::make(std::nullopt, QStringLiteral(" Acme\n"), QStringLiteral("M1"), std::nullopt,
                                                 QStringLiteral("   "), QString(),
                                                 {QString(), QStringLiteral(" onvif://a "), QStringLiteral("\t"),
                                                  QStringLiteral("onvif://b")});
    EXPECT_EQ(made.manufacturer, QStringLiteral("Acme"));
    EXPECT_EQ(made.serialNumber, std::nullopt);
    EXPECT_EQ(made.hardwareID, std::nullopt);
    EXPECT_EQ(made.discoveryScopes, (QStringList{QStringLiteral("onvif://a"), QStringLiteral("onvif://b")}));
    EXPECT_TRUE(CameraDeviceIdentity::make({}, {}, {}, {}, QStringLiteral(" "), {}, {QStringLiteral(" ")}).isEmpty());
}

TEST(CameraDeviceIdentity, DecodeCleansAndEncodesScopesAlways)
{
    const auto blankModel = decoded<CameraDeviceIdentity>(R"({"model":"   ","serialNumber":" S1 ","discoveryScopes":[" ","x"]})");
    EXPECT_EQ(blankModel.model, std::nullopt);
    EXPECT_EQ(blankModel.serialNumber, QStringLiteral("S1"));
    EXPECT_EQ(blankModel.discoveryScopes, QStringList{QStringLiteral("x")});

    const auto empty = decoded<CameraDeviceIdentity>("{}");
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(written(empty.toJson()), QByteArray(R"({"discoveryScopes":[]})"));

    const QByteArray full = R"({"discoveryScopes":["onvif:\/\/www.onvif.org\/type\/video_encoder"],"firmwareVersion":"V5.7.3",)"
                            R"("hardwareID":"88","manufacturer":"Acme","model":"DS-2CD","onvifEndpointReference":)"
                            R"("urn:uuid:4d454930-0000-1000-8000-bcbac2a1b2c3","serialNumber":"DS-2CD0001"})";
    EXPECT_EQ(written(decoded<CameraDeviceIdentity>(full).toJson()), full);

    for (const char* bad : {R"({"model":5})", R"({"discoveryScopes":"x"})", R"({"discoveryScopes":["x",1]})"})
        EXPECT_FALSE(decodes<CameraDeviceIdentity>(bad)) << bad;
}

TEST(CameraDeviceIdentity, Matching)
{
    const QString urn = QStringLiteral("urn:uuid:ABC");
    struct Case {
        const char* what;
        CameraDeviceIdentity mine;
        std::optional<CameraDeviceIdentity> theirs;
        bool matches;
    };
    const Case cases[] = {
        {"reference case and blanks", identity(urn, {}), identity(QStringLiteral("  urn:uuid:abc "), {}), true},
        {"different references win over equal serials", identity(urn, QStringLiteral("S")),
         identity(QStringLiteral("urn:uuid:other"), QStringLiteral("S")), false},
        {"placeholder reference falls to serial", identity(QStringLiteral("unknown"), QStringLiteral("Ser-1")),
         identity(urn, QStringLiteral("SER-1")), true},
        {"placeholder serials", identity({}, QStringLiteral("0")), identity({}, QStringLiteral("0")), false},
        {"upper-case placeholder", identity(QStringLiteral("N/A"), {}), identity(QStringLiteral("N/A"), {}), false},
        {"absent other", identity(urn, QStringLiteral("S")), std::nullopt, false},
        {"only descriptive fields",
         CameraDeviceIdentity::make({}, QStringLiteral("Acme"), QStringLiteral("M"), {}, {}, QStringLiteral("H"), {}),
         CameraDeviceIdentity::make({}, QStringLiteral("Acme"), QStringLiteral("M"), {}, {}, QStringLiteral("H"), {}), false},
        {"canonically equivalent serials", identity({}, QStringLiteral("caf\u00E9")), identity({}, QStringLiteral("CAFE\u0301")), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mine.matches(c.theirs), c.matches) << c.what;
}

TEST(CameraDeviceIdentity, StableIdentifiers)
{
    CameraDeviceIdentity placeholder = identity(QStringLiteral("N/A"), {});
    EXPECT_FALSE(placeholder.hasStableIdentifier());
    EXPECT_FALSE(placeholder.hasOnvifEndpointReference());
    placeholder.serialNumber = QStringLiteral("SN-1");
    EXPECT_TRUE(placeholder.hasStableIdentifier());
    EXPECT_FALSE(placeholder.hasOnvifEndpointReference());
}

TEST(CameraDeviceIdentity, MergeLetsTheOtherWinAndJoinsScopes)
{
    const auto mine = CameraDeviceIdentity::make({}, QStringLiteral("A"), QStringLiteral("M1"), {}, {}, {},
                                                 {QStringLiteral("x"), QStringLiteral("Y")});
    const auto theirs = CameraDeviceIdentity::make({}, {}, QStringLiteral("M2"), {}, {}, {},
                                                   {QStringLiteral("y"), QStringLiteral("z")});
    const auto merged = mine.merged(theirs);
    EXPECT_EQ(merged.manufacturer, QStringLiteral("A"));
    EXPECT_EQ(merged.model, QStringLiteral("M2"));
    EXPECT_EQ(merged.discoveryScopes, (QStringList{QStringLiteral("x"), QStringLiteral("Y"), QStringLiteral("z")}));
    EXPECT_EQ(mine.merged(std::nullopt), mine);

    // Assigned fields are not cleaned until a merge cleans them.
    CameraDeviceIdentity raw;
    raw.model = QStringLiteral("  ");
    raw.discoveryScopes = {QStringLiteral(" "), QStringLiteral(" a ")};
    const auto cleaned = raw.merged(CameraDeviceIdentity());
    EXPECT_EQ(cleaned.model, std::nullopt);
    EXPECT_EQ(cleaned.discoveryScopes, QStringList{QStringLiteral("a")});
}

TEST(CameraDeviceIdentity, EqualityIsExact)
{
    const auto a = CameraDeviceIdentity::make({}, {}, QStringLiteral("Model"), {}, QStringLiteral("S"), {}, {});
    const auto b = CameraDeviceIdentity::make({}, {}, QStringLiteral("MODEL"), {}, QStringLiteral("S"), {}, {});
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.matches(b));
}
