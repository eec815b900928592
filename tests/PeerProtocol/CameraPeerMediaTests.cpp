#include "PeerProtocol/CameraPeerJSONSerializer.h"
#include "PeerProtocol/CameraPeerMediaFrameMetadata.h"
#include "PythonJsonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orlentis;
using nimbra::json::ExactJsonValue;
using orlentis::test::pythonForm;

namespace {

const QUuid kID(QStringLiteral("6f1c2b9e-3d4a-4b5c-8d7e-9f0a1b2c3d4e"));
const CameraPeerJSONSerializer kSerializer;

CameraPeerStreamID stream(const char* text = "cam-1/main")
{
    return *CameraPeerStreamID::make(QString::fromLatin1(text));
}

QStringList keysOf(const QByteArray& json)
{
    QStringList keys;
    const auto object = ExactJsonValue::read(json);
    for (const auto& [name, value] : object->members())
        keys << name;
    keys.sort();
    return keys;
}

template <typename Message>
Message roundTrip(const Message& message)
{
    const auto encoded = kSerializer.encode(message);
    EXPECT_TRUE(encoded.has_value()) << encoded.error().message.toStdString();
    const auto decoded = kSerializer.decode<Message>(*encoded);
    EXPECT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
    return *decoded;
}

template <typename Message>
std::expected<Message, CameraPeerFailure> decode(const QByteArray& json)
{
    return kSerializer.decode<Message>({kSerializer.contentType(), json, {}});
}

CameraPeerMediaRequest request()
{
    return {.id = kID,
            .streamID = stream(),
            .direction = CameraPeerMediaDirection::subscribe,
            .requestedKinds = {CameraPeerMediaKind::video, CameraPeerMediaKind::metadata, CameraPeerMediaKind::video},
            .preferredCodecs = {CameraPeerMediaCodec::h265, CameraPeerMediaCodec::unknown, CameraPeerMediaCodec::h264},
            .includeAudio = true,
            .lowLatency = false,
            .requestedAt = {1700000000123}};
}

CameraPeerMediaFrameMetadata frame()
{
    return {.id = kID,
            .streamID = stream(),
            .trackID = QStringLiteral("v0"),
            .mediaKind = CameraPeerMediaKind::video,
            .codec = CameraPeerMediaCodec::h264,
            .sequenceNumber = 7,
            .presentationTimestamp = 90000,
            .timeScale = 90000,
            .byteCount = 1200,
            .flags = {CameraPeerMediaFrameFlag::keyFrame, CameraPeerMediaFrameFlag::keyFrame},
            .sentAt = {1700000000000}};
}

TEST(CameraPeerMedia, RequestsKeepTheirListsAsSent)
{
    auto empty = request();
    empty.requestedKinds.clear();
    empty.preferredCodecs.clear();
    const QByteArray emptyBytes = kSerializer.encode(empty)->data;
    EXPECT_TRUE(emptyBytes.contains(R"("preferredCodecs":[],"requestedAt":1700000000123,"requestedKinds":[])"));
    EXPECT_EQ(roundTrip(empty), empty);

    // Duplicates stay in place, and order is part of the value.
    EXPECT_EQ(roundTrip(request()), request());
    auto reordered = request();
    std::swap(reordered.requestedKinds[0], reordered.requestedKinds[1]);
    EXPECT_NE(reordered, request());

    const QByteArray bytes = kSerializer.encode(request())->data;
    EXPECT_EQ(pythonForm(bytes), bytes);
    EXPECT_EQ(bytes,
              QByteArray(R"({"direction":"subscribe","id":"6F1C2B9E-3D4A-4B5C-8D7E-9F0A1B2C3D4E","includeAudio":true,"lowLatency":false,)"
                         R"("preferredCodecs":["h265","unknown","h264"],"requestedAt":1700000000123,"requestedKinds":["video","metadata","video"],)"
                         R"("streamID":"cam-1\/main"})"));
}

TEST(CameraPeerMedia, DecodingRefusesTextOutsideTheCasesAndBadStreams)
{
    const QByteArray bytes = kSerializer.encode(request())->data;
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {R"("h264")", R"("H264")", "Failed to decode CameraPeerMediaRequest: The data could not be read: invalid value at \"preferredCodecs[2]\"."},
        {R"("h264")", R"("vp9")", "Failed to decode CameraPeerMediaRequest: The data could not be read: invalid value at \"preferredCodecs[2]\"."},
        {R"("subscribe")", R"("Subscribe")", "Failed to decode CameraPeerMediaRequest: The data could not be read: invalid value at \"direction\"."},
        {R"("cam-1\/main")", R"("")", "Stream ID cannot be empty"},
        {R"("cam-1\/main")", R"("cam\/\/x")", "Stream ID must contain 1-8 non-empty slash-separated segments"},
        {R"("includeAudio":true)", R"("includeAudio":1)", "Failed to decode CameraPeerMediaRequest: The data could not be read: wrong type at \"includeAudio\"."},
    };
    for (const Case& c : cases) {
        QByteArray changed = bytes;
        changed.replace(c.from, c.to);
        const auto decoded = decode<CameraPeerMediaRequest>(changed);
        ASSERT_FALSE(decoded.has_value()) << c.to;
        EXPECT_EQ(decoded.error().message.toStdString(), c.message);
    }
    QByteArray emptyStream = bytes;
    emptyStream.replace(R"("cam-1\/main")", R"("")");
    EXPECT_EQ(decode<CameraPeerMediaRequest>(emptyStream).error().code, CameraPeerErrorCode::invalidStreamID);
}

TEST(CameraPeerMedia, ControlsCarryAnyArgumentsAndLeaveOutAbsentOnes)
{
    CameraPeerMediaControl bare{.id = kID, .streamID = stream(), .action = CameraPeerMediaControlAction::setMuted, .issuedAt = {5}};
    const QByteArray bytes = kSerializer.encode(bare)->data;
    EXPECT_EQ(keysOf(bytes), (QStringList{"action", "id", "issuedAt", "streamID"}));
    EXPECT_EQ(roundTrip(bare), bare);
    QByteArray nullTrack = bytes;
    nullTrack.replace(R"("action")", R"("trackID":null,"other":{"x":1},"action")");
    EXPECT_EQ(decode<CameraPeerMediaControl>(nullTrack).value(), bare);

    CameraPeerMediaControl full{.id = kID,
                                .streamID = stream(),
                                .action = CameraPeerMediaControlAction::start,
                                .trackID = QStringLiteral("a0"),
                                .boolValue = false,
                                .numericValue = 0.25,
                                .textValue = QStringLiteral("hd/\u00e9"),
                                .issuedAt = {5.5}};
    EXPECT_EQ(roundTrip(full), full);
    EXPECT_EQ(pythonForm(kSerializer.encode(full)->data), kSerializer.encode(full)->data);
}

TEST(CameraPeerMedia, StatusCarriesTracksFailuresAndOnlyFiniteNumbers)
{
    CameraPeerMediaTrackDescriptor video{.id = QStringLiteral("v0"),
                                         .kind = CameraPeerMediaKind::video,
                                         .codec = CameraPeerMediaCodec::h264,
                                         .clockRate = 0,
                                         .width = 1920,
                                         .profile = QStringLiteral("high"),
                                         .codecPrivateData = QByteArray("\x01\x02\x03", 3)};
    CameraPeerMediaTrackDescriptor audio{.id = QStringLiteral("a0"), .kind = CameraPeerMediaKind::audio, .codec = CameraPeerMediaCodec::pcmALaw,
                                         .clockRate = 8000, .sampleRate = 8000, .channelCount = 1};
    CameraPeerMediaStatus status{.streamID = stream(),
                                 .status = CameraPeerMediaStreamStatus::active,
                                 .tracks = {video, audio},
                                 .bitrateBps = std::numeric_limits<std::int64_t>::max(),
                                 .frameRate = 29.97,
                                 .latencyMilliseconds = 0,
                                 .failure = CameraPeerFailure{CameraPeerErrorCode::mediaUnavailable, QStringLiteral("gone"), std::nullopt,
                                                              std::nullopt, {}},
                                 .updatedAt = {1}};
    const QByteArray bytes = kSerializer.encode(status)->data;
    EXPECT_TRUE(bytes.contains(R"("codecPrivateData":"AQID")"));
    EXPECT_TRUE(bytes.contains(R"("bitrateBps":9223372036854775807)"));
    EXPECT_EQ(pythonForm(bytes), bytes);
    EXPECT_EQ(roundTrip(status), status);

    // A failed stream without a failure is a value the peers may send.
    status.status = CameraPeerMediaStreamStatus::failed;
    status.failure.reset();
    EXPECT_EQ(roundTrip(status), status);

    QByteArray badTrack = bytes;
    badTrack.replace(R"("codec":"pcmALaw")", R"("codec":"PCMA")");
    EXPECT_EQ(decode<CameraPeerMediaStatus>(badTrack).error().message,
              QStringLiteral("Failed to decode CameraPeerMediaStatus: The data could not be read: invalid value at \"tracks[1].codec\"."));

    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        status.frameRate = bad;
        const auto refused = kSerializer.encode(status);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, CameraPeerErrorCode::serializationFailed);
        EXPECT_EQ(refused.error().message, QStringLiteral("Failed to encode CameraPeerMediaStatus: frameRate is not a finite number."));
    }
}

TEST(CameraPeerMediaFrameMetadata, ByteCountIsCheckedAtMakingAndLastWhenDecoding)
{
    EXPECT_TRUE(CameraPeerMediaFrameMetadata::make([] { auto f = frame(); f.byteCount = 0; return f; }()).has_value());
    auto negative = frame();
    negative.byteCount = -1;
    const auto refused = CameraPeerMediaFrameMetadata::make(negative);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (CameraPeerFailure{CameraPeerErrorCode::validationFailed, QStringLiteral("Frame byte count cannot be negative"),
                                                  QStringLiteral("byteCount"), std::nullopt, {{QStringLiteral("byteCount"), QStringLiteral("-1")}}}));

    const QByteArray bytes = kSerializer.encode(frame())->data;
    QByteArray minusFive = bytes;
    minusFive.replace(R"("byteCount":1200)", R"("byteCount":-5)");
    EXPECT_EQ(decode<CameraPeerMediaFrameMetadata>(minusFive).error().details.at(QStringLiteral("byteCount")), QStringLiteral("-5"));
    QByteArray withoutSentAt = minusFive;
    withoutSentAt.replace(R"(,"sentAt":1700000000000)", "");
    EXPECT_EQ(decode<CameraPeerMediaFrameMetadata>(withoutSentAt).error().message,
              QStringLiteral("Failed to decode CameraPeerMediaFrameMetadata: The data could not be read: missing at \"sentAt\"."));
    QByteArray badStream = minusFive;
    badStream.replace(R"("cam-1\/main")", R"("a\/\/b")");
    EXPECT_EQ(decode<CameraPeerMediaFrameMetadata>(badStream).error().code, CameraPeerErrorCode::invalidStreamID);

    for (const char* timeScale : {"2147483648", "-2147483649", "1.5"}) {
        QByteArray outOfRange = bytes;
        outOfRange.replace(R"("timeScale":90000)", QByteArray(R"("timeScale":)") + timeScale);
        EXPECT_EQ(decode<CameraPeerMediaFrameMetadata>(outOfRange).error().code, CameraPeerErrorCode::serializationFailed) << timeScale;
    }
}

TEST(CameraPeerMediaFrameMetadata, WritesOptionalKeysOnlyWhenPresentAndKeepsTheLargestSequence)
{
    const QByteArray bytes = kSerializer.encode(frame())->data;
    EXPECT_EQ(keysOf(bytes), (QStringList{"byteCount", "codec", "flags", "id", "mediaKind", "presentationTimestamp", "sentAt", "sequenceNumber",
                                          "streamID", "timeScale", "trackID"}));
    EXPECT_TRUE(bytes.contains(R"("flags":["keyFrame","keyFrame"])"));

    auto full = frame();
    full.sequenceNumber = std::numeric_limits<std::uint64_t>::max();
    full.presentationTimestamp = -3;
    full.decodeTimestamp = 10;
    full.duration = -1;
    full.timeScale = -90000;
    full.checksum = QStringLiteral("crc32:00ff");
    full.capturedAt = CameraPeerDate{1700000000001.5};
    const QByteArray fullBytes = kSerializer.encode(full)->data;
    EXPECT_TRUE(fullBytes.contains(R"("sequenceNumber":18446744073709551615)"));
    EXPECT_EQ(pythonForm(fullBytes), fullBytes);
    EXPECT_EQ(roundTrip(full), full);
}

TEST(CameraPeerMediaFrameMetadata, EncodedSizeMeetsTheFrameLimitAfterTheEnvelopeLimit)
{
    auto sized = frame();
    sized.checksum = QString();
    const qsizetype overhead = kSerializer.encode(sized)->data.size();
    sized.checksum = QString(32'768 - overhead, u'c');
    EXPECT_EQ(kSerializer.encode(sized)->data.size(), 32'768);
    EXPECT_TRUE(sized.validateEncodedMetadataSize(kSerializer).has_value());
    *sized.checksum += u'c';
    const auto over = sized.validateEncodedMetadataSize(kSerializer);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().code, CameraPeerErrorCode::messageTooLarge);
    EXPECT_EQ(over.error().field, QStringLiteral("frameMetadata"));
    EXPECT_EQ(over.error().message, QStringLiteral("Message size 32769 exceeds limit 32768"));

    // A frame limit above the envelope limit: the envelope check speaks first.
    CameraPeerMessageSizeLimits limits;
    limits.maximumEnvelopeBytes = 1'000;
    limits.maximumFrameMetadataBytes = 2'000;
    const CameraPeerJSONSerializer small(CameraPeerJSONSerializer::defaultContentType, limits);
    sized.checksum = QString(1'500 - overhead, u'c');
    EXPECT_EQ(sized.validateEncodedMetadataSize(small).error().field, QStringLiteral("envelope"));
}

} // namespace
