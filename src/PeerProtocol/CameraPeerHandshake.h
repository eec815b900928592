#pragma once

#include "PeerProtocol/CameraPeerAuth.h"
#include "PeerProtocol/CameraPeerDescriptor.h"
#include "PeerProtocol/CameraPeerProtocolVersion.h"

namespace orlentis {

enum class CameraPeerHandshakeStatus { accepted, authenticationRequired, rejected, incompatibleProtocol };

QString cameraPeerHandshakeStatusText(CameraPeerHandshakeStatus status);
std::optional<CameraPeerHandshakeStatus> cameraPeerHandshakeStatusFromText(QStringView text);

// Opens an exchange: the requester's protocol, who it is and how it can authenticate.
struct CameraPeerHandshakeRequest {
    static constexpr QStringView kTypeName = u"CameraPeerHandshakeRequest";
    QUuid id;
    CameraPeerProtocolDescriptor protocolDescriptor;
    CameraPeerDescriptor peer;
    CameraPeerAuthOffer authOffer;
    std::optional<QString> requestedSessionID;
    CameraPeerDate sentAt;

    // With the receiver's own descriptor: the version both use.
    std::expected<CameraPeerProtocolVersion, CameraPeerFailure> validateCompatibility(const CameraPeerProtocolDescriptor& local) const;

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerHandshakeRequest> fromJson(const nimbra::json::ExactJsonValue& json);
    bool operator==(const CameraPeerHandshakeRequest&) const = default;
};

// The answer; an accepted one must name a version both ranges hold and both sides' majors share.
struct CameraPeerHandshakeResponse {
    static constexpr QStringView kTypeName = u"CameraPeerHandshakeResponse";
    QUuid id;
    QUuid requestID;
    CameraPeerHandshakeStatus status = CameraPeerHandshakeStatus::rejected;
    CameraPeerProtocolDescriptor protocolDescriptor;
    std::optional<CameraPeerProtocolVersion> selectedProtocolVersion;
    std::optional<CameraPeerDescriptor> peer;
    CameraPeerAuthStatus authStatus = CameraPeerAuthStatus::notRequired;
    std::optional<CameraPeerAuthChallenge> authChallenge;
    std::optional<QString> sessionID;
    std::optional<CameraPeerFailure> failure;
    CameraPeerDate sentAt;

    std::expected<CameraPeerProtocolVersion, CameraPeerFailure> validateCompatibility(const CameraPeerProtocolDescriptor& local) const;

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerHandshakeResponse> fromJson(const nimbra::json::ExactJsonValue& json);
    bool operator==(const CameraPeerHandshakeResponse&) const = default;
};

} // namespace orlentis
