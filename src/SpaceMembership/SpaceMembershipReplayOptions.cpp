#include "SpaceMembership/SpaceMembershipReplayOptions.h"

#include "SpaceMembership/SpaceEd25519SignatureVerifier.h"

namespace orlentis {

SpaceMembershipReplayOptions::SpaceMembershipReplayOptions()
    : signatureVerifier(std::make_shared<SpaceEd25519SignatureVerifier>())
{
}

SpaceMembershipReplayOptions::SpaceMembershipReplayOptions(
    bool requiresSignatureVerification, std::shared_ptr<const SpaceMembershipSignatureVerifying> signatureVerifier)
    : requiresSignatureVerification(requiresSignatureVerification)
    , signatureVerifier(std::move(signatureVerifier))
{
}

} // namespace orlentis
