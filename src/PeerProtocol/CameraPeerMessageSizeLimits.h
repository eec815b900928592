#pragma once

#include "PeerProtocol/CameraPeerFailure.h"

#include <cstdint>
#include <expected>

namespace orlentis {

using CameraPeerChecked = std::expected<void, CameraPeerFailure>;

// The byte limits of peer messages, each at least 1. The defaults are independent: a payload
// that passes its own limit can still make the serialized message too large.
struct CameraPeerMessageSizeLimits {
    static constexpr QStringView kTypeName = u"CameraPeerMessageSizeLimits";

    static constexpr std::int64_t defaultMaximumHandshakeBytes = 65'536;
    static constexpr std::int64_t defaultMaximumEnvelopeBytes = 262'144;
    static constexpr std::int64_t defaultMaximumPayloadBytes = 4'194'304;
    static constexpr std::int64_t defaultMaximumFrameMetadataBytes = 32'768;

    std::int64_t maximumHandshakeBytes = defaultMaximumHandshakeBytes;
    std::int64_t maximumEnvelopeBytes = defaultMaximumEnvelopeBytes;
    std::int64_t maximumPayloadBytes = defaultMaximumPayloadBytes;
    std::int64_t maximumFrameMetadataBytes = defaultMaximumFrameMetadataBytes;

    static CameraPeerMessageSizeLimits defaults() { return {}; }

    CameraPeerChecked validateHandshakeSize(std::int64_t byteCount) const;
    CameraPeerChecked validateEnvelopeSize(std::int64_t byteCount) const;
    CameraPeerChecked validatePayloadSize(std::int64_t byteCount) const;
    CameraPeerChecked validateFrameMetadataSize(std::int64_t byteCount) const;
    // The shared check: negative counts are invalid, a count equal to the maximum passes.
    static CameraPeerChecked validateSize(std::int64_t byteCount, std::int64_t maximum, const QString& field);

    nimbra::json::ExactJsonValue toJson() const;
    // Refuses a limit below 1 with a validationFailed failure (in member order).
    static std::expected<CameraPeerMessageSizeLimits, std::variant<nimbra::json::DecodeError, CameraPeerFailure>>
    fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerMessageSizeLimits&) const = default;
};

} // namespace orlentis
