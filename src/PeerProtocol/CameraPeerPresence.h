#pragma once

#include "PeerProtocol/CameraPeerDescriptor.h"
#include "PeerProtocol/CameraPeerStreamID.h"
#include "PeerProtocol/CameraPeerTransportState.h"

#include <cstdint>

namespace orlentis {

enum class CameraPeerPresenceState { joining, online, away, degraded, offline };

QString cameraPeerPresenceStateText(CameraPeerPresenceState state);
std::optional<CameraPeerPresenceState> cameraPeerPresenceStateFromText(QStringView text);

// How a peer is doing. No rule ties the fields together; decoding validates only the records
// it holds (the descriptor, every stream identifier).
struct CameraPeerPresence {
    static constexpr QStringView kTypeName = u"CameraPeerPresence";

    CameraPeerDescriptor peer;
    CameraPeerPresenceState state = CameraPeerPresenceState::online;
    std::optional<QString> statusMessage;
    CameraPeerTransportState transportState = CameraPeerTransportState::idle;
    std::vector<CameraPeerStreamID> activeStreams;
    CameraPeerDate observedAt;
    std::optional<CameraPeerDate> expiresAt;

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerPresence> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerPresence&) const = default;
};

// One presence statement with its message identity and the sender's sequence number, which
// may reach the unsigned 64-bit maximum.
struct CameraPeerPresenceEnvelope {
    static constexpr QStringView kTypeName = u"CameraPeerPresenceEnvelope";

    QUuid id;
    std::uint64_t sequenceNumber = 0;
    CameraPeerPresence presence;
    CameraPeerDate createdAt;

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerPresenceEnvelope> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerPresenceEnvelope&) const = default;
};

} // namespace orlentis
