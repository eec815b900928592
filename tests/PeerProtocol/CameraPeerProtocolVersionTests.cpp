#include "PeerProtocol/CameraPeerJSONSerializer.h"
#include "PeerProtocol/CameraPeerProtocolVersion.h"

#include <gtest/gtest.h>

using namespace orlentis;
using V = CameraPeerProtocolVersion;
using R = CameraPeerProtocolVersionRange;

namespace {

TEST(CameraPeerProtocolVersion, NegotiatesTheSameVersionInEitherOrder)
{
    const struct {
        R a;
        R b;
        std::optional<V> best;
    } cases[] = {
        {{{1, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}, V{1, 0, 0}},
        {{{1, 0, 0}, {1, 4, 0}}, {{1, 2, 0}, {2, 0, 0}}, V{1, 4, 0}},
        {{{1, 0, 0}, {2, 1, 0}}, {{1, 5, 0}, {3, 0, 0}}, std::nullopt}, // the overlap crosses a major version
        {{{1, 0, 0}, {1, 2, 0}}, {{1, 3, 0}, {1, 9, 0}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.bestCompatibleVersion(c.b), c.best);
        EXPECT_EQ(c.b.bestCompatibleVersion(c.a), c.best);
    }
    EXPECT_TRUE((V{1, 9, 3}).hasWireCompatibleMajorVersion({1, 0, 0}));
    EXPECT_FALSE((V{2, 0, 0}).hasWireCompatibleMajorVersion({1, 9, 9}));
    EXPECT_EQ((V{10, 0, 12}).description(), QStringLiteral("10.0.12"));
}

TEST(CameraPeerProtocolVersion, RangeAndDescriptorChecksNameTheirFailures)
{
    const R range{{1, 0, 0}, {1, 0, 0}};
    EXPECT_TRUE(range.validate({1, 0, 0}, QStringLiteral("v")).has_value());
    const auto refused = range.validate({1, 0, 1}, QStringLiteral("v")).error();
    EXPECT_EQ(refused.code, CameraPeerErrorCode::unsupportedProtocolVersion);
    EXPECT_EQ(refused.message, QStringLiteral("Unsupported protocol version 1.0.1; supported range is 1.0.0-1.0.0"));
    EXPECT_EQ(refused.details.at(QStringLiteral("version")), QStringLiteral("1.0.1"));

    const auto local = CameraPeerProtocolDescriptor::current();
    EXPECT_EQ(local.name.size(), 24);
    auto remote = local;
    remote.name = QStringLiteral("other");
    remote.supportedVersions = {{3, 0, 0}, {3, 0, 0}};
    EXPECT_EQ(remote.validateCompatibility(local).error().message, QStringLiteral("Protocol name other does not match com.orlentis.camera-peer"));
    remote.name = local.name;
    remote.version = {2, 0, 0};
    remote.supportedVersions = range;
    const auto outside = remote.validateCompatibility(local).error();
    EXPECT_EQ(outside.message, QStringLiteral("Advertised protocol version 2.0.0 is outside the advertised supported range"));
    EXPECT_EQ(outside.field, QStringLiteral("protocol.version"));
    remote.version = {1, 3, 0};
    remote.supportedVersions = {{1, 3, 0}, {1, 9, 0}};
    const auto none = remote.validateCompatibility(local).error();
    EXPECT_EQ(none.message, QStringLiteral("No compatible protocol version between local range 1.0.0-1.0.0 and remote range 1.3.0-1.9.0"));
    EXPECT_EQ(none.field, QStringLiteral("protocol.supportedVersions"));
    EXPECT_EQ(local.validateCompatibility(local), V(1, 0, 0));
}

TEST(CameraPeerProtocolVersion, DecodingRefusesNegativeComponentsAndReversedRanges)
{
    const CameraPeerJSONSerializer serializer;
    const auto decode = [&](const QByteArray& json) {
        return serializer.decode<CameraPeerProtocolDescriptor>({serializer.contentType(), json, {}});
    };
    const auto negative = decode(R"({"name":"n","version":{"major":1,"minor":-1,"patch":0},"supportedVersions":{"minimum":{"major":1,"minor":0,"patch":0},"maximum":{"major":1,"minor":0,"patch":0}}})");
    ASSERT_FALSE(negative.has_value());
    EXPECT_EQ(negative.error().code, CameraPeerErrorCode::validationFailed);
    EXPECT_EQ(negative.error().field, QStringLiteral("protocolVersion"));
    EXPECT_EQ(negative.error().details.at(QStringLiteral("minor")), QStringLiteral("-1"));
    const auto reversed = decode(R"({"name":"n","version":{"major":1,"minor":0,"patch":0},"supportedVersions":{"minimum":{"major":1,"minor":2,"patch":0},"maximum":{"major":1,"minor":1,"patch":9}}})");
    EXPECT_EQ(reversed.error().message, QStringLiteral("Minimum protocol version cannot exceed maximum"));
    EXPECT_EQ(reversed.error().details, (std::map<QString, QString>{{"minimum", "1.2.0"}, {"maximum", "1.1.9"}}));
    const auto missing = decode(R"({"name":"n"})");
    EXPECT_EQ(missing.error().code, CameraPeerErrorCode::serializationFailed);
    EXPECT_TRUE(missing.error().message.startsWith(QStringLiteral("Failed to decode CameraPeerProtocolDescriptor: ")));
}

} // namespace
