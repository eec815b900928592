#include "SpaceMembership/SpaceMembershipReplayError.h"

namespace orlentis {

QString SpaceMembershipReplayError::message() const
{
    if (const auto* validation = std::get_if<SpaceMembershipValidationError>(&reason))
        return validation->description();
    if (const auto* signature = std::get_if<SpaceMembershipSignatureError>(&reason))
        return spaceMembershipSignatureErrorText(*signature);
    return std::get<SpaceEncodingError>(reason).message();
}

} // namespace orlentis
