#pragma once

#include "SpaceMembership/SpaceMembershipSignatureVerifying.h"

#include <memory>

namespace orlentis {

// Whether the replay must check every signature, and the verifier that checks them (used
// whenever present, required or not). The default requires Ed25519 signatures: a log that a
// peer sends is only trusted when every operation is signed by its author.
struct SpaceMembershipReplayOptions {
    bool requiresSignatureVerification = true;
    std::shared_ptr<const SpaceMembershipSignatureVerifying> signatureVerifier;

    SpaceMembershipReplayOptions();
    SpaceMembershipReplayOptions(bool requiresSignatureVerification,
                                 std::shared_ptr<const SpaceMembershipSignatureVerifying> signatureVerifier);

    // Accepts any signature bytes: only for logs whose origin is already trusted (tests, a
    // device's own records).
    static SpaceMembershipReplayOptions unverified() { return {false, nullptr}; }
};

} // namespace orlentis
