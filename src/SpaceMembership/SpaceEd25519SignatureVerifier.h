#pragma once

#include "SpaceMembership/SpaceMembershipSignatureVerifying.h"

namespace orlentis {

// RFC 8032 Ed25519 verification through OpenSSL; keeps nothing between calls. A key that is not
// 32 bytes (or that OpenSSL refuses) is invalidPublicKey; a signature of any other shape is false.
class SpaceEd25519SignatureVerifier final : public SpaceMembershipSignatureVerifying {
public:
    std::expected<bool, SpaceMembershipSignatureError> verify(const QByteArray& signature, const QByteArray& signedData,
                                                              const QByteArray& authorPublicKey) const override;
};

} // namespace orlentis
