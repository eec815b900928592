#pragma once

#include "PeerProtocol/CameraPeerProtocolVersion.h"

#include <array>

namespace orlentis {

enum class CameraPeerMessageKind {
    handshakeRequest,
    handshakeResponse,
    authCredential,
    authChallenge,
    configSync,
    presence,
    mediaRequest,
    mediaControl,
    mediaStatus,
    mediaFrameMetadata,
    failure,
};

QString cameraPeerMessageKindText(CameraPeerMessageKind kind);
std::optional<CameraPeerMessageKind> cameraPeerMessageKindFromText(QStringView text);

// The outer frame of every peer message: identity, kind, version, peers and session, and the
// inner message as opaque bytes. Validation checks the version, then the payload size.
struct CameraPeerEnvelope {
    static constexpr QStringView kTypeName = u"CameraPeerEnvelope";

    QUuid id;
    CameraPeerMessageKind kind = CameraPeerMessageKind::failure;
    CameraPeerProtocolVersion protocolVersion = CameraPeerProtocolVersion::current();
    QString senderPeerID;
    std::optional<QString> recipientPeerID;
    std::optional<QString> sessionID;
    std::optional<QUuid> correlationID;
    QString payloadContentType;
    QByteArray payload;
    CameraPeerDate createdAt;

    // Validates before anything is made; no envelope exists on failure.
    static std::expected<CameraPeerEnvelope, CameraPeerFailure>
    make(CameraPeerEnvelope fields, const CameraPeerMessageSizeLimits& limits = {},
         const CameraPeerProtocolVersionRange& supportedVersions = CameraPeerProtocolVersionRange::current());

    CameraPeerChecked validate(const CameraPeerMessageSizeLimits& limits = {},
                               const CameraPeerProtocolVersionRange& supportedVersions = CameraPeerProtocolVersionRange::current()) const;

    CameraPeerEncoded toJson() const;
    // Validates with the current range and the default payload limit, whatever the caller uses.
    static CameraPeerDecoded<CameraPeerEnvelope> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerEnvelope&) const = default;
};

} // namespace orlentis
