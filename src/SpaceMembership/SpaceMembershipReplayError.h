#pragma once

#include "SpaceMembership/SpaceEncodingError.h"
#include "SpaceMembership/SpaceMembershipSignatureError.h"
#include "SpaceMembership/SpaceMembershipValidationError.h"

#include <variant>

namespace orlentis {

// Why a replay stopped: a refused operation, a signature that could not be checked at all, or
// an operation that could not be encoded to compute its head.
struct SpaceMembershipReplayError {
    std::variant<SpaceMembershipValidationError, SpaceMembershipSignatureError, SpaceEncodingError> reason;

    const SpaceMembershipValidationError* validationError() const { return std::get_if<SpaceMembershipValidationError>(&reason); }
    QString message() const;

    bool operator==(const SpaceMembershipReplayError&) const = default;
};

} // namespace orlentis
