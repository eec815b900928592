#include "SpaceMembership/SpaceMembershipSignatureError.h"

namespace orlentis {

QString spaceMembershipSignatureErrorText(SpaceMembershipSignatureError error)
{
    switch (error) {
    case SpaceMembershipSignatureError::primitiveUnavailable:
        return QStringLiteral("Membership signatures cannot be checked on this system.");
    case SpaceMembershipSignatureError::invalidPublicKey:
        return QStringLiteral("A device's public key is not an Ed25519 public key.");
    }
    return {};
}

} // namespace orlentis
