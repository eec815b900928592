#include "PeerProtocol/CameraPeerConfigSync.h"
#include "PeerProtocol/CameraPeerJSONSerializer.h"
#include "PeerProtocol/CameraPeerTransport.h"
#include "PythonJsonOracle.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <deque>

using namespace orlentis;
using orlentis::test::pythonForm;

namespace {

const CameraPeerJSONSerializer kSerializer;

CameraPeerConfigSyncEnvelope message(CameraPeerConfigSyncOperation operation, QByteArray payload = {})
{
    return {.id = QUuid(QStringLiteral("6f1c2b9e-3d4a-4b5c-8d7e-9f0a1b2c3d4e")),
            .operation = operation,
            .originPeerID = QStringLiteral("mac/1"),
            .revision = QStringLiteral("r7"),
            .schemaVersion = QStringLiteral("2"),
            .payloadContentType = QStringLiteral("application/json"),
            .payload = std::move(payload),
            .createdAt = {1700000000000}};
}

TEST(CameraPeerConfigSyncEnvelope, OnlyThePayloadLimitApplies)
{
    CameraPeerMessageSizeLimits limits;
    limits.maximumPayloadBytes = 16;
    for (const auto operation : {CameraPeerConfigSyncOperation::requestSnapshot, CameraPeerConfigSyncOperation::snapshot,
                                 CameraPeerConfigSyncOperation::patch, CameraPeerConfigSyncOperation::acknowledgement,
                                 CameraPeerConfigSyncOperation::rejection}) {
        EXPECT_TRUE(CameraPeerConfigSyncEnvelope::make(message(operation), limits).has_value());
        EXPECT_TRUE(CameraPeerConfigSyncEnvelope::make(message(operation, QByteArray(16, 'p')), limits).has_value());
        const auto over = CameraPeerConfigSyncEnvelope::make(message(operation, QByteArray(17, 'p')), limits);
        ASSERT_FALSE(over.has_value());
        EXPECT_EQ(over.error().code, CameraPeerErrorCode::messageTooLarge);
        EXPECT_EQ(over.error().field, QStringLiteral("payload"));
        EXPECT_EQ(over.error().message, QStringLiteral("Message size 17 exceeds limit 16"));
    }
    // Nothing else is judged: a mismatching checksum, empty identifiers.
    auto loose = message(CameraPeerConfigSyncOperation::acknowledgement, "x");
    loose.originPeerID.clear();
    loose.revision.clear();
    loose.schemaVersion.clear();
    loose.checksum = QStringLiteral("sha256:not-the-payload");
    EXPECT_TRUE(loose.validate().has_value());
    const auto decoded = kSerializer.decode<CameraPeerConfigSyncEnvelope>(*kSerializer.encode(loose));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, loose);
}

TEST(CameraPeerConfigSyncEnvelope, JsonLeavesOutAbsentPeersAndChecksums)
{
    const auto plain = message(CameraPeerConfigSyncOperation::snapshot, "{\"a\":1}");
    const QByteArray bytes = kSerializer.encode(plain)->data;
    EXPECT_EQ(bytes, QByteArray(R"({"createdAt":1700000000000,"id":"6F1C2B9E-3D4A-4B5C-8D7E-9F0A1B2C3D4E","operation":"snapshot",)"
                                R"("originPeerID":"mac\/1","payload":"eyJhIjoxfQ==","payloadContentType":"application\/json",)"
                                R"("revision":"r7","schemaVersion":"2"})"));
    EXPECT_EQ(pythonForm(bytes), bytes);

    QByteArray nulls = bytes;
    nulls.replace(R"("revision")", R"("targetPeerID":null,"checksum":null,"unknown":true,"revision")");
    EXPECT_EQ(kSerializer.decode<CameraPeerConfigSyncEnvelope>({kSerializer.contentType(), nulls, {}}).value(), plain);

    auto targeted = plain;
    targeted.targetPeerID = QStringLiteral("ios/2");
    targeted.checksum = QStringLiteral("c");
    EXPECT_EQ(kSerializer.decode<CameraPeerConfigSyncEnvelope>(*kSerializer.encode(targeted)).value(), targeted);

    QByteArray badOperation = bytes;
    badOperation.replace(R"("snapshot")", R"("Snapshot")");
    EXPECT_EQ(kSerializer.decode<CameraPeerConfigSyncEnvelope>({kSerializer.contentType(), badOperation, {}}).error().message,
              QStringLiteral("Failed to decode CameraPeerConfigSyncEnvelope: The data could not be read: invalid value at \"operation\"."));
}

TEST(CameraPeerConfigSyncEnvelope, DecodingHoldsToTheDefaultPayloadLimit)
{
    CameraPeerMessageSizeLimits generous;
    generous.maximumEnvelopeBytes = 8 << 20;
    generous.maximumPayloadBytes = 8 << 20;
    const CameraPeerJSONSerializer large(CameraPeerJSONSerializer::defaultContentType, generous);
    const auto big = large.encode(message(CameraPeerConfigSyncOperation::snapshot, QByteArray(4'194'305, 'p')));
    ASSERT_TRUE(big.has_value());
    const auto refused = large.decode<CameraPeerConfigSyncEnvelope>(*big);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, CameraPeerErrorCode::messageTooLarge);
    EXPECT_EQ(refused.error().field, QStringLiteral("payload"));
    EXPECT_TRUE(large.decode<CameraPeerConfigSyncEnvelope>(
                         *large.encode(message(CameraPeerConfigSyncOperation::snapshot, QByteArray(4'194'304, 'p'))))
                    .has_value());
}

CameraPeerTransportConfiguration webSocketConfiguration()
{
    return {.id = QStringLiteral("ws-1"),
            .kind = CameraPeerTransportKind::webSocket,
            .limits = {},
            .serializerContentType = CameraPeerJSONSerializer::defaultContentType};
}

TEST(CameraPeerTransportConfiguration, RoundTripsWithOrWithoutAnEndpoint)
{
    const QByteArray bytes = kSerializer.encode(webSocketConfiguration())->data;
    EXPECT_FALSE(bytes.contains("endpoint"));
    EXPECT_EQ(kSerializer.decode<CameraPeerTransportConfiguration>(*kSerializer.encode(webSocketConfiguration())).value(), webSocketConfiguration());

    // The address is kept as written.
    auto withEndpoint = webSocketConfiguration();
    withEndpoint.endpoint = nimbra::UrlComponents::parse(u"wss://Peer.Example:0443/a%2fb?x=1");
    const QByteArray endpointBytes = kSerializer.encode(withEndpoint)->data;
    EXPECT_TRUE(endpointBytes.contains(R"("endpoint":"wss:\/\/Peer.Example:0443\/a%2fb?x=1")"));
    EXPECT_EQ(kSerializer.decode<CameraPeerTransportConfiguration>(*kSerializer.encode(withEndpoint)).value(), withEndpoint);

    auto otherType = webSocketConfiguration();
    otherType.serializerContentType = QStringLiteral("application/json");
    EXPECT_NE(otherType, webSocketConfiguration());

    QByteArray capital = bytes;
    capital.replace(R"("webSocket")", R"("WebSocket")");
    EXPECT_EQ(kSerializer.decode<CameraPeerTransportConfiguration>({kSerializer.contentType(), capital, {}}).error().code,
              CameraPeerErrorCode::serializationFailed);
    QByteArray zero = bytes;
    zero.replace(R"("maximumPayloadBytes":4194304)", R"("maximumPayloadBytes":0)");
    const auto refused = kSerializer.decode<CameraPeerTransportConfiguration>({kSerializer.contentType(), zero, {}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, CameraPeerErrorCode::validationFailed);
    EXPECT_EQ(refused.error().message, QStringLiteral("maximumPayloadBytes must be positive"));
}

// The smallest transport: what one side sends, it receives back.
class EchoTransport final : public CameraPeerTransport {
public:
    CameraPeerTransportConfiguration configuration() const override { return webSocketConfiguration(); }
    QCoro::Task<CameraPeerTransportState> state() const override { co_return m_state; }
    QCoro::Task<CameraPeerChecked> connect() override
    {
        m_state = CameraPeerTransportState::connected;
        co_return CameraPeerChecked();
    }
    QCoro::Task<CameraPeerChecked> send(CameraPeerSerializedMessage message) override
    {
        if (auto checked = webSocketConfiguration().limits.validateEnvelopeSize(message.data.size()); !checked)
            co_return checked;
        m_queue.push_back(std::move(message));
        co_return CameraPeerChecked();
    }
    QCoro::Task<std::expected<CameraPeerSerializedMessage, CameraPeerFailure>> receive() override
    {
        if (m_queue.empty())
            co_return std::unexpected(CameraPeerFailure{CameraPeerErrorCode::transportUnavailable, QStringLiteral("Nothing to receive"),
                                                        std::nullopt, std::nullopt, {}});
        auto message = std::move(m_queue.front());
        m_queue.pop_front();
        co_return message;
    }
    QCoro::Task<void> close() override
    {
        m_state = CameraPeerTransportState::closed;
        co_return;
    }

private:
    CameraPeerTransportState m_state = CameraPeerTransportState::idle;
    std::deque<CameraPeerSerializedMessage> m_queue;
};

TEST(CameraPeerTransport, AnImplementationCarriesSerializedMessages)
{
    EchoTransport echo;
    CameraPeerTransport& transport = echo;
    EXPECT_EQ(QCoro::waitFor(transport.state()), CameraPeerTransportState::idle);
    EXPECT_TRUE(QCoro::waitFor(transport.connect()).has_value());
    const auto sync = message(CameraPeerConfigSyncOperation::patch, "[]");
    EXPECT_TRUE(QCoro::waitFor(transport.send(*kSerializer.encode(sync))).has_value());
    const auto received = QCoro::waitFor(transport.receive());
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(kSerializer.decode<CameraPeerConfigSyncEnvelope>(*received).value(), sync);
    QCoro::waitFor(transport.close());
    EXPECT_EQ(QCoro::waitFor(transport.state()), CameraPeerTransportState::closed);
}

} // namespace
