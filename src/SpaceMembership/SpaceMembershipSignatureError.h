#pragma once

#include <QString>

namespace orlentis {

// A signature check that could not be made at all (a wrong signature is not an error: it is
// answered false and refused by the replay).
enum class SpaceMembershipSignatureError {
    primitiveUnavailable, // this system offers no signature primitive
    invalidPublicKey,     // the author's key bytes are not an Ed25519 public key
};

QString spaceMembershipSignatureErrorText(SpaceMembershipSignatureError error);

} // namespace orlentis
