#include "PeerProtocol/CameraPeerHandshake.h"
#include "PeerProtocol/CameraPeerJSONSerializer.h"

#include <gtest/gtest.h>

using namespace orlentis;
using V = CameraPeerProtocolVersion;

namespace {

CameraPeerProtocolDescriptor descriptor(V version, V minimum, V maximum)
{
    return {CameraPeerProtocolDescriptor::wireName, version, {minimum, maximum}};
}

CameraPeerHandshakeResponse response(CameraPeerHandshakeStatus status, CameraPeerProtocolDescriptor remote, std::optional<V> selected)
{
    CameraPeerHandshakeResponse answer;
    answer.id = QUuid::createUuid();
    answer.requestID = QUuid::createUuid();
    answer.status = status;
    answer.protocolDescriptor = std::move(remote);
    answer.selectedProtocolVersion = selected;
    answer.sentAt = {1000};
    return answer;
}

TEST(CameraPeerHandshake, ResponseCheckFollowsTheStatus)
{
    const auto local = descriptor({1, 2, 0}, {1, 0, 0}, {1, 9, 0});
    const auto remote2 = descriptor({2, 0, 0}, {1, 0, 0}, {2, 0, 0});
    using S = CameraPeerHandshakeStatus;
    EXPECT_EQ(response(S::rejected, remote2, std::nullopt).validateCompatibility(local), V(1, 9, 0));
    EXPECT_EQ(response(S::incompatibleProtocol, remote2, V{7, 0, 0}).validateCompatibility(local), V(1, 9, 0));
    auto renamed = remote2;
    renamed.name = QStringLiteral("other");
    EXPECT_EQ(response(S::rejected, renamed, std::nullopt).validateCompatibility(local).error().code, CameraPeerErrorCode::protocolNameMismatch);

    const auto missing = response(S::accepted, remote2, std::nullopt).validateCompatibility(local).error();
    EXPECT_EQ(missing.code, CameraPeerErrorCode::validationFailed);
    EXPECT_EQ(missing.message, QStringLiteral("Accepted handshake response must include a selected protocol version"));
    EXPECT_TRUE(missing.details.empty());

    const auto notWire = response(S::accepted, remote2, V{1, 5, 0}).validateCompatibility(local).error();
    EXPECT_EQ(notWire.code, CameraPeerErrorCode::unsupportedProtocolVersion);
    EXPECT_EQ(notWire.message, QStringLiteral("Selected protocol version 1.5.0 is not wire-compatible with local 1.2.0 and remote 2.0.0"));
    EXPECT_EQ(notWire.details, (std::map<QString, QString>{{"selected", "1.5.0"}, {"local", "1.2.0"}, {"remote", "2.0.0"}}));
    const auto outside = response(S::accepted, remote2, V{2, 0, 0}).validateCompatibility(local).error();
    EXPECT_EQ(outside.field, QStringLiteral("selectedProtocolVersion"));
    EXPECT_EQ(outside.message, QStringLiteral("Unsupported protocol version 2.0.0; supported range is 1.0.0-1.9.0"));
    const auto remote19 = descriptor({1, 9, 0}, {1, 0, 0}, {2, 0, 0});
    EXPECT_EQ(response(S::accepted, remote19, V{1, 5, 0}).validateCompatibility(local), V(1, 5, 0));
}

TEST(CameraPeerHandshake, RequestAndResponseRoundTrip)
{
    const CameraPeerJSONSerializer serializer;
    CameraPeerAuthChallenge challenge{QUuid::createUuid(), CameraPeerAuthMethod::signedNonce, QByteArray(), {5000}, CameraPeerDate{1000}};
    CameraPeerHandshakeRequest request{QUuid::createUuid(), CameraPeerProtocolDescriptor::current(),
                                       {QStringLiteral("p"), QStringLiteral(" "), CameraPeerRole::viewer, CameraPeerPlatform::macOS, {}, {}, {}},
                                       {{}, CameraPeerAuthMethod::bearerToken, challenge}, std::nullopt, {1000}};
    const auto encoded = serializer.encode(request);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_FALSE(encoded->data.contains("requestedSessionID"));
    EXPECT_EQ(serializer.decode<CameraPeerHandshakeRequest>(*encoded).value(), request);
    EXPECT_EQ(request.validateCompatibility(CameraPeerProtocolDescriptor::current()), V(1, 0, 0));

    auto answer = response(CameraPeerHandshakeStatus::accepted, CameraPeerProtocolDescriptor::current(), V{1, 0, 0});
    answer.authStatus = CameraPeerAuthStatus::challengeRequired;
    answer.authChallenge = challenge;
    answer.failure = CameraPeerFailure{CameraPeerErrorCode::timeout, QStringLiteral("m"), std::nullopt, 5, {}};
    EXPECT_EQ(serializer.decode<CameraPeerHandshakeResponse>(*serializer.encode(answer)).value(), answer);

    const CameraPeerAuthCredential credential{CameraPeerAuthMethod::none, std::nullopt, std::nullopt, QByteArray(), {1}};
    EXPECT_EQ(serializer.encode(credential)->data, QByteArray(R"({"credential":"","issuedAt":1,"method":"none"})"));
    const auto badMethod = serializer.decode<CameraPeerAuthOffer>({serializer.contentType(), R"({"supportedMethods":["none","BearerToken"]})", {}});
    EXPECT_EQ(badMethod.error().code, CameraPeerErrorCode::serializationFailed);
}

} // namespace
