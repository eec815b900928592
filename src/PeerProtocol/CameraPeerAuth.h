#pragma once

#include "PeerProtocol/CameraPeerJson.h"

#include <vector>

namespace orlentis {

enum class CameraPeerAuthMethod { none, bearerToken, sharedSecretHMAC, signedNonce };
enum class CameraPeerAuthStatus { notRequired, challengeRequired, credentialAccepted, credentialRejected, expired };

QString cameraPeerAuthMethodText(CameraPeerAuthMethod method);
std::optional<CameraPeerAuthMethod> cameraPeerAuthMethodFromText(QStringView text);
QString cameraPeerAuthStatusText(CameraPeerAuthStatus status);
std::optional<CameraPeerAuthStatus> cameraPeerAuthStatusFromText(QStringView text);

// The authentication messages are carried, never checked here: what the bytes mean per method
// is the transport's business. Credential bytes are secrets: never logged or stored.
struct CameraPeerAuthChallenge {
    static constexpr QStringView kTypeName = u"CameraPeerAuthChallenge";
    QUuid id;
    CameraPeerAuthMethod method = CameraPeerAuthMethod::none;
    QByteArray nonce;
    CameraPeerDate issuedAt;
    std::optional<CameraPeerDate> expiresAt;

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerAuthChallenge> fromJson(const nimbra::json::ExactJsonValue& json);
    bool operator==(const CameraPeerAuthChallenge&) const = default;
};

struct CameraPeerAuthCredential {
    static constexpr QStringView kTypeName = u"CameraPeerAuthCredential";
    CameraPeerAuthMethod method = CameraPeerAuthMethod::none;
    std::optional<QUuid> challengeID;
    std::optional<QByteArray> nonce;
    QByteArray credential;
    CameraPeerDate issuedAt;

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerAuthCredential> fromJson(const nimbra::json::ExactJsonValue& json);
    bool operator==(const CameraPeerAuthCredential&) const = default;
};

struct CameraPeerAuthOffer {
    static constexpr QStringView kTypeName = u"CameraPeerAuthOffer";
    std::vector<CameraPeerAuthMethod> supportedMethods;
    std::optional<CameraPeerAuthMethod> preferredMethod;
    std::optional<CameraPeerAuthChallenge> challenge;

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerAuthOffer> fromJson(const nimbra::json::ExactJsonValue& json);
    bool operator==(const CameraPeerAuthOffer&) const = default;
};

} // namespace orlentis
