#pragma once

#include "PeerProtocol/CameraPeerStreamID.h"

#include <cstdint>
#include <vector>

namespace orlentis {

enum class CameraPeerMediaDirection { publish, subscribe };
enum class CameraPeerMediaKind { video, audio, metadata };
// `unknown` is a value a sender chooses, never a fallback for text that is not a codec.
enum class CameraPeerMediaCodec { h264, h265, mjpeg, aac, opus, pcmALaw, pcmMuLaw, timedMetadata, unknown };
enum class CameraPeerMediaControlAction { start, stop, pause, resume, requestKeyFrame, setMuted, setQuality };
enum class CameraPeerMediaStreamStatus { idle, opening, active, buffering, paused, ended, failed };

QString cameraPeerMediaDirectionText(CameraPeerMediaDirection direction);
std::optional<CameraPeerMediaDirection> cameraPeerMediaDirectionFromText(QStringView text);
QString cameraPeerMediaKindText(CameraPeerMediaKind kind);
std::optional<CameraPeerMediaKind> cameraPeerMediaKindFromText(QStringView text);
QString cameraPeerMediaCodecText(CameraPeerMediaCodec codec);
std::optional<CameraPeerMediaCodec> cameraPeerMediaCodecFromText(QStringView text);
QString cameraPeerMediaControlActionText(CameraPeerMediaControlAction action);
std::optional<CameraPeerMediaControlAction> cameraPeerMediaControlActionFromText(QStringView text);
QString cameraPeerMediaStreamStatusText(CameraPeerMediaStreamStatus status);
std::optional<CameraPeerMediaStreamStatus> cameraPeerMediaStreamStatusFromText(QStringView text);

// The media signalling records carry values only: making one never fails, and decoding checks
// the JSON shape and the stream identifier. Which arguments an action uses, or whether a status
// and its failure agree, is for the two peers to settle.

struct CameraPeerMediaTrackDescriptor {
    static constexpr QStringView kTypeName = u"CameraPeerMediaTrackDescriptor";

    QString id{};
    CameraPeerMediaKind kind = CameraPeerMediaKind::video;
    CameraPeerMediaCodec codec = CameraPeerMediaCodec::unknown;
    std::int64_t clockRate = 0;
    std::optional<std::int64_t> width{};
    std::optional<std::int64_t> height{};
    std::optional<std::int64_t> sampleRate{};
    std::optional<std::int64_t> channelCount{};
    std::optional<QString> profile{};
    std::optional<QByteArray> codecPrivateData{};

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerMediaTrackDescriptor> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerMediaTrackDescriptor&) const = default;
};

struct CameraPeerMediaRequest {
    static constexpr QStringView kTypeName = u"CameraPeerMediaRequest";

    QUuid id{};
    CameraPeerStreamID streamID;
    CameraPeerMediaDirection direction = CameraPeerMediaDirection::subscribe;
    std::vector<CameraPeerMediaKind> requestedKinds{};
    std::vector<CameraPeerMediaCodec> preferredCodecs{};
    bool includeAudio = false;
    bool lowLatency = false;
    CameraPeerDate requestedAt{};

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerMediaRequest> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerMediaRequest&) const = default;
};

struct CameraPeerMediaControl {
    static constexpr QStringView kTypeName = u"CameraPeerMediaControl";

    QUuid id{};
    CameraPeerStreamID streamID;
    CameraPeerMediaControlAction action = CameraPeerMediaControlAction::start;
    std::optional<QString> trackID{};
    std::optional<bool> boolValue{};
    std::optional<double> numericValue{};
    std::optional<QString> textValue{};
    CameraPeerDate issuedAt{};

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerMediaControl> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerMediaControl&) const = default;
};

struct CameraPeerMediaStatus {
    static constexpr QStringView kTypeName = u"CameraPeerMediaStatus";

    CameraPeerStreamID streamID;
    CameraPeerMediaStreamStatus status = CameraPeerMediaStreamStatus::idle;
    std::vector<CameraPeerMediaTrackDescriptor> tracks{};
    std::optional<std::int64_t> bitrateBps{};
    std::optional<double> frameRate{};
    std::optional<double> packetLossPercent{};
    std::optional<double> latencyMilliseconds{};
    std::optional<CameraPeerFailure> failure{};
    CameraPeerDate updatedAt{};

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerMediaStatus> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerMediaStatus&) const = default;
};

} // namespace orlentis
