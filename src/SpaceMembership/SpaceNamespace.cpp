#include "SpaceMembership/SpaceNamespace.h"

#include "SpaceMembership/SpaceDigest.h"

namespace orlentis::SpaceNamespace {

QString headscaleUserName(const SpaceID& spaceID)
{
    return prefix.toString() + SpaceDigest::sha256Hex(spaceID.rawValue.toUtf8()).left(32);
}

} // namespace orlentis::SpaceNamespace
