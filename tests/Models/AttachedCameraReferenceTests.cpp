#include "Models/AttachedCameraReference.h"
#include "Models/CameraTransportMode.h"

#include "NimbraCore/UrlComponents.h"

#include "TestJson.h"

using namespace orlentis;
using orlentis::test::parseObject;
using orlentis::test::written;

namespace {

AttachedCameraReference makeReference(const QString& host, const QString& capture)
{
    AttachedCameraReference reference;
    reference.hostDeviceID = host;
    reference.captureDeviceID = capture;
    return reference;
}

} // namespace

TEST(CameraTransportMode, RawValuesAreExact)
{
    EXPECT_EQ(cameraTransportModeFromRawValue(u"tcp"), CameraTransportMode::tcp);
    EXPECT_EQ(cameraTransportModeFromRawValue(u"udp"), CameraTransportMode::udp);
    EXPECT_EQ(cameraTransportModeFromRawValue(u"UDP"), std::nullopt);
    EXPECT_EQ(cameraTransportModeFromRawValue(u"udp "), std::nullopt);
    EXPECT_EQ(title(CameraTransportMode::udp), QStringLiteral("UDP"));
    EXPECT_EQ(rawValue(CameraTransportMode::tcp), QStringLiteral("tcp"));
}

TEST(AttachedCameraFormat, IdTitleAndStrictDecode)
{
    const AttachedCameraFormat format{1280, 720, 60};
    EXPECT_EQ(format.id(), QStringLiteral("1280x720@60"));
    EXPECT_EQ(format.title(), QStringLiteral("1280 \u00D7 720, 60 fps"));
    EXPECT_EQ(written(format.toJson()), QByteArray(R"({"frameRate":60,"height":720,"width":1280})"));
    EXPECT_EQ(AttachedCameraFormat::fromJson(format.toJson()), format);

    for (const char* bad : {R"({"width":1,"height":2})", R"({"width":1,"height":2,"frameRate":"30"})",
                            R"({"width":1,"height":2.5,"frameRate":30})", R"({"width":1,"height":null,"frameRate":30})"}) {
        EXPECT_FALSE(AttachedCameraFormat::fromJson(parseObject(bad)).has_value()) << bad;
    }
}

TEST(AttachedCameraReference, DecodeDefaultsAndKeptValues)
{
    const auto minimal = AttachedCameraReference::fromJson(parseObject(R"({"hostDeviceID":"H","captureDeviceID":"C"})"));
    ASSERT_TRUE(minimal.has_value());
    EXPECT_EQ(minimal->hostDeviceName, QStringLiteral("Unknown device"));
    EXPECT_EQ(minimal->cameraName, QStringLiteral("Attached camera"));
    EXPECT_EQ(minimal->format, std::nullopt);
    EXPECT_FALSE(minimal->audioEnabled);

    const auto nulls = AttachedCameraReference::fromJson(
        parseObject(R"({"hostDeviceID":"H","captureDeviceID":"C","hostDeviceName":null,"cameraName":null,"format":null,"audioEnabled":null})"));
    EXPECT_EQ(nulls, minimal);

    const auto empty = AttachedCameraReference::fromJson(
        parseObject(R"({"hostDeviceID":" ","captureDeviceID":"C","hostDeviceName":"","extra":1})"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->hostDeviceName, QString());
    EXPECT_FALSE(empty->isValid());

    for (const char* bad : {R"({"captureDeviceID":"C"})", R"({"hostDeviceID":"H"})",
                            R"({"hostDeviceID":"H","captureDeviceID":"C","audioEnabled":1})",
                            R"({"hostDeviceID":"H","captureDeviceID":"C","cameraName":5})",
                            R"({"hostDeviceID":"H","captureDeviceID":"C","format":{"width":1}})"}) {
        EXPECT_FALSE(AttachedCameraReference::fromJson(parseObject(bad)).has_value()) << bad;
    }
}

TEST(AttachedCameraReference, GoldenRoundTrip)
{
    const QByteArray full = R"({"audioEnabled":true,"cameraName":"Desk Camera","captureDeviceID":"0x1424000046d085b",)"
                            R"("format":{"frameRate":30,"height":1080,"width":1920},"hostDeviceID":"A1B2","hostDeviceName":"Studio Mac"})";
    const auto decoded = AttachedCameraReference::fromJson(parseObject(full));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(written(decoded->toJson()), full);

    AttachedCameraReference noFormat = *decoded;
    noFormat.format.reset();
    EXPECT_FALSE(noFormat.toJson().contains(QStringLiteral("format")));
    EXPECT_EQ(AttachedCameraReference::fromJson(noFormat.toJson()), noFormat);
}

TEST(AttachedCameraReference, ValidityAndOwnership)
{
    AttachedCameraReference reference = makeReference(QStringLiteral("Host-1"), QStringLiteral("cam"));
    EXPECT_TRUE(reference.isValid());
    EXPECT_TRUE(reference.belongsTo(QStringLiteral("Host-1")));
    EXPECT_FALSE(reference.belongsTo(QStringLiteral("host-1")));
    EXPECT_FALSE(reference.belongsTo(QStringLiteral("Host-1 ")));
    // Canonically equivalent texts are the same identifier: precomposed é against e + U+0301.
    reference.hostDeviceID = QStringLiteral("Caf\u00E9");
    EXPECT_TRUE(reference.belongsTo(QStringLiteral("Cafe\u0301")));

    reference.hostDeviceID = QStringLiteral("   ");
    EXPECT_FALSE(reference.isValid());
    EXPECT_FALSE(reference.belongsTo(QStringLiteral("   ")));
    reference.hostDeviceID = QStringLiteral("\u2028\n");
    EXPECT_FALSE(reference.isValid());
}

TEST(AttachedCameraReference, DisplayName)
{
    AttachedCameraReference reference = makeReference(QStringLiteral("H"), QStringLiteral("C"));
    reference.hostDeviceName = QString();
    reference.cameraName = QStringLiteral("Desk Camera");
    EXPECT_EQ(reference.displayName(), QStringLiteral("Desk Camera on another device"));
    reference.hostDeviceName = QStringLiteral(" ");
    EXPECT_EQ(reference.displayName(), QStringLiteral("Desk Camera on  "));
}

TEST(AttachedCameraReference, EndpointEncodesIdentifiersAndIgnoresOtherFields)
{
    AttachedCameraReference reference = makeReference(QStringLiteral("A1B2"), QStringLiteral("0x14"));
    EXPECT_EQ(reference.endpointString(), QStringLiteral("orlentis-attached://camera/v1?host=A1B2&camera=0x14"));

    AttachedCameraReference other = reference;
    other.audioEnabled = true;
    other.cameraName = QStringLiteral("Other");
    EXPECT_NE(other, reference);
    EXPECT_EQ(other.endpointString(), reference.endpointString());

    // Query syntax characters in the identifiers must not split or add items.
    reference.hostDeviceID = QStringLiteral("a&camera=evil#x");
    reference.captureDeviceID = QStringLiteral("b c");
    const auto parsed = nimbra::UrlComponents::parse(reference.endpointString());
    ASSERT_TRUE(parsed.has_value());
    const auto items = parsed->queryItems();
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ(items->at(0).value, QStringLiteral("a&camera=evil#x"));
    EXPECT_EQ(items->at(1).value, QStringLiteral("b c"));
}
