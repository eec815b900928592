#include "PeerProtocol/CameraPeerEnvelope.h"
#include "PeerProtocol/CameraPeerJSONSerializer.h"
#include "PeerProtocol/CameraPeerPresence.h"
#include "PythonJsonOracle.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orlentis;
using nimbra::json::ExactJsonValue;
using orlentis::test::pythonForm;

namespace {

const QUuid kID(QStringLiteral("6f1c2b9e-3d4a-4b5c-8d7e-9f0a1b2c3d4e"));

CameraPeerEnvelope envelope(QByteArray payload = "{\"a\":1}")
{
    CameraPeerEnvelope fields;
    fields.id = kID;
    fields.kind = CameraPeerMessageKind::presence;
    fields.senderPeerID = QStringLiteral("mac/1");
    fields.payloadContentType = CameraPeerJSONSerializer::defaultContentType;
    fields.payload = std::move(payload);
    fields.createdAt = {1000};
    return fields;
}

CameraPeerPresenceEnvelope presence(std::uint64_t sequence)
{
    CameraPeerPresence statement;
    statement.peer = {QStringLiteral("peer-1"), QStringLiteral("Caf\u00e9 \"Desk\"/2"), CameraPeerRole::cameraSource,
                      CameraPeerPlatform::server, QStringLiteral("0.1.0"), std::nullopt,
                      {CameraPeerCapability::presence, CameraPeerCapability::handshake, CameraPeerCapability::presence}};
    statement.state = CameraPeerPresenceState::offline;
    statement.transportState = CameraPeerTransportState::connected;
    statement.activeStreams = {*CameraPeerStreamID::make(QStringLiteral("cam/main")), *CameraPeerStreamID::make(QStringLiteral("cam/main"))};
    statement.observedAt = {1702307200000.25};
    statement.expiresAt = CameraPeerDate{1000};
    return {kID, sequence, statement, {1702307200001}};
}

TEST(CameraPeerJSONSerializer, WritesTheBytesPythonWritesForTheSameJson)
{
    const CameraPeerJSONSerializer serializer;
    const auto encodedEnvelope = serializer.encode(envelope());
    ASSERT_TRUE(encodedEnvelope.has_value());
    EXPECT_EQ(encodedEnvelope->data,
              QByteArray(R"({"createdAt":1000,"id":"6F1C2B9E-3D4A-4B5C-8D7E-9F0A1B2C3D4E","kind":"presence","payload":"eyJhIjoxfQ==",)"
                         R"("payloadContentType":"application\/vnd.orlentis.camera-peer+json","protocolVersion":{"major":1,"minor":0,"patch":0},)"
                         R"("senderPeerID":"mac\/1"})"));
    const auto encodedPresence = serializer.encode(presence(std::numeric_limits<std::uint64_t>::max()));
    ASSERT_TRUE(encodedPresence.has_value());
    EXPECT_TRUE(encodedPresence->data.contains("\"sequenceNumber\":18446744073709551615"));
    EXPECT_TRUE(encodedPresence->data.contains("\"observedAt\":1702307200000.25"));
    for (const QByteArray& bytes : {encodedEnvelope->data, encodedPresence->data})
        EXPECT_EQ(pythonForm(bytes), bytes);
    EXPECT_EQ(encodedEnvelope->contentType, QStringLiteral("application/vnd.orlentis.camera-peer+json"));
}

TEST(CameraPeerJSONSerializer, RoundTripsTheLargestSequenceAndEveryField)
{
    const CameraPeerJSONSerializer serializer;
    for (const std::uint64_t sequence : {std::uint64_t(0), std::numeric_limits<std::uint64_t>::max()}) {
        const auto original = presence(sequence);
        const auto decoded = serializer.decode<CameraPeerPresenceEnvelope>(*serializer.encode(original));
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
        EXPECT_EQ(*decoded, original);
    }
    const QByteArray text = serializer.encode(presence(1))->data;
    QByteArray negative = text;
    negative.replace("\"sequenceNumber\":1", "\"sequenceNumber\":-1");
    EXPECT_EQ(serializer.decode<CameraPeerPresenceEnvelope>({serializer.contentType(), negative, {}}).error().code,
              CameraPeerErrorCode::serializationFailed);
    QByteArray badStream = text;
    badStream.replace("cam\\/main\",", "a\\/\\/b\",");
    const auto streamFailure = serializer.decode<CameraPeerPresenceEnvelope>({serializer.contentType(), badStream, {}});
    EXPECT_EQ(streamFailure.error().code, CameraPeerErrorCode::invalidStreamID);
    EXPECT_EQ(streamFailure.error().message, QStringLiteral("Stream ID must contain 1-8 non-empty slash-separated segments"));

    const auto envelopeText = serializer.encode(envelope())->data;
    const auto decoded = serializer.decode<CameraPeerEnvelope>({serializer.contentType(), envelopeText, {}});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, envelope());
    QByteArray withNulls = envelopeText;
    withNulls.replace("\"senderPeerID\"", "\"sessionID\":null,\"recipientPeerID\":null,\"extra\":[],\"senderPeerID\"");
    EXPECT_EQ(serializer.decode<CameraPeerEnvelope>({serializer.contentType(), withNulls, {}}).value(), envelope());
}

TEST(CameraPeerJSONSerializer, ChecksContentTypeThenSizeThenJson)
{
    const CameraPeerJSONSerializer serializer;
    const QByteArray huge(300'000, 'x');
    const auto wrongType = serializer.decode<CameraPeerEnvelope>({QStringLiteral("application/json"), huge, {}});
    EXPECT_EQ(wrongType.error().code, CameraPeerErrorCode::unsupportedContentType);
    EXPECT_EQ(wrongType.error().details, (std::map<QString, QString>{{"expected", "application/vnd.orlentis.camera-peer+json"},
                                                                     {"actual", "application/json"}}));
    const auto tooLarge = serializer.decode<CameraPeerEnvelope>({serializer.contentType(), huge, {}});
    EXPECT_EQ(tooLarge.error().code, CameraPeerErrorCode::messageTooLarge);
    EXPECT_EQ(tooLarge.error().message, QStringLiteral("Message size 300000 exceeds limit 262144"));
    const auto notJson = serializer.decode<CameraPeerEnvelope>({serializer.contentType(), "{", {}});
    EXPECT_TRUE(notJson.error().message.startsWith(QStringLiteral("Failed to decode CameraPeerEnvelope: ")));
    EXPECT_EQ(notJson.error().details.at(QStringLiteral("type")), QStringLiteral("CameraPeerEnvelope"));
    const QByteArray deep = QByteArray(70, '[') + QByteArray(70, ']');
    EXPECT_EQ(serializer.decode<CameraPeerEnvelope>({serializer.contentType(), deep, {}}).error().code, CameraPeerErrorCode::serializationFailed);

    // The encoded message may be exactly the envelope limit.
    CameraPeerFailure failure{CameraPeerErrorCode::unknown, QString(), std::nullopt, std::nullopt, {}};
    const qsizetype overhead = serializer.encode(failure)->data.size();
    failure.message = QString(CameraPeerMessageSizeLimits::defaultMaximumEnvelopeBytes - overhead, u'm');
    EXPECT_EQ(serializer.encode(failure)->data.size(), 262'144);
    failure.message += u'm';
    const auto over = serializer.encode(failure);
    EXPECT_EQ(over.error().code, CameraPeerErrorCode::messageTooLarge);
    EXPECT_EQ(over.error().field, QStringLiteral("envelope"));

    auto endless = envelope();
    endless.createdAt = {std::numeric_limits<double>::infinity()};
    EXPECT_TRUE(serializer.encode(endless).error().message.startsWith(QStringLiteral("Failed to encode CameraPeerEnvelope: ")));
}

TEST(CameraPeerEnvelope, ValidatesVersionBeforePayloadSize)
{
    const CameraPeerMessageSizeLimits limits;
    EXPECT_TRUE(limits.validatePayloadSize(4'194'304).has_value());
    const auto over = limits.validatePayloadSize(4'194'305).error();
    EXPECT_EQ(over.message, QStringLiteral("Message size 4194305 exceeds limit 4194304"));
    EXPECT_EQ(over.details, (std::map<QString, QString>{{"byteCount", "4194305"}, {"maximum", "4194304"}}));
    const auto negative = limits.validateEnvelopeSize(-1).error();
    EXPECT_EQ(negative.message, QStringLiteral("Byte count cannot be negative"));
    EXPECT_EQ(negative.details, (std::map<QString, QString>{{"byteCount", "-1"}}));

    EXPECT_TRUE(CameraPeerEnvelope::make(envelope(QByteArray(4'194'304, 'p'))).has_value());
    EXPECT_EQ(CameraPeerEnvelope::make(envelope(QByteArray(4'194'305, 'p'))).error().field, QStringLiteral("payload"));
    auto both = envelope(QByteArray(4'194'305, 'p'));
    both.protocolVersion = {0, 9, 9};
    EXPECT_EQ(both.validate().error().message, QStringLiteral("Unsupported protocol version 0.9.9; supported range is 1.0.0-1.0.0"));

    // Decoding holds to the default payload limit whatever the serializer admits.
    CameraPeerMessageSizeLimits generous;
    generous.maximumEnvelopeBytes = 8 << 20;
    const CameraPeerJSONSerializer large(CameraPeerJSONSerializer::defaultContentType, generous);
    const auto big = large.encode(envelope(QByteArray(4'194'305, 'p')));
    ASSERT_TRUE(big.has_value());
    const auto refused = large.decode<CameraPeerEnvelope>(*big);
    EXPECT_EQ(refused.error().code, CameraPeerErrorCode::messageTooLarge);
    EXPECT_EQ(refused.error().field, QStringLiteral("payload"));

    auto future = envelope();
    future.protocolVersion = {2, 0, 0};
    const auto futureBytes = CameraPeerJSONSerializer().encode(future);
    EXPECT_EQ(CameraPeerJSONSerializer().decode<CameraPeerEnvelope>(*futureBytes).error().code, CameraPeerErrorCode::unsupportedProtocolVersion);
    QByteArray negativeMinor = CameraPeerJSONSerializer().encode(envelope())->data;
    negativeMinor.replace("\"minor\":0", "\"minor\":-1");
    const auto validation = CameraPeerJSONSerializer().decode<CameraPeerEnvelope>({CameraPeerJSONSerializer::defaultContentType, negativeMinor, {}});
    EXPECT_EQ(validation.error().code, CameraPeerErrorCode::validationFailed);
    EXPECT_EQ(validation.error().field, QStringLiteral("protocolVersion"));
}

TEST(CameraPeerFailure, CodesAndLimitsDecodeExactly)
{
    const auto failure = CameraPeerFailure::fromJson(*ExactJsonValue::read(R"({"code":"timeout","message":"Too big","field":"payload","details":{}})"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->errorDescription(), QStringLiteral("payload: Too big"));
    EXPECT_EQ(CameraPeerJSONSerializer::write(failure->toJson()), QByteArray(R"({"code":"timeout","details":{},"field":"payload","message":"Too big"})"));
    for (const char* bad : {R"({"code":"Timeout","message":"m","details":{}})", R"({"code":"timeout","message":"m"})"})
        EXPECT_FALSE(CameraPeerFailure::fromJson(*ExactJsonValue::read(QByteArray(bad))).has_value()) << bad;

    const auto limits = CameraPeerMessageSizeLimits::fromJson(*ExactJsonValue::read(
        R"({"maximumHandshakeBytes":1,"maximumEnvelopeBytes":0,"maximumPayloadBytes":0,"maximumFrameMetadataBytes":1})"));
    const auto& positive = std::get<CameraPeerFailure>(limits.error());
    EXPECT_EQ(positive.message, QStringLiteral("maximumEnvelopeBytes must be positive"));
    EXPECT_EQ(positive.details.at(QStringLiteral("value")), QStringLiteral("0"));
}

} // namespace
