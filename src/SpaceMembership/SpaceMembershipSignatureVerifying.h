#pragma once

#include "SpaceMembership/SpaceMembershipSignatureError.h"

#include <QByteArray>

#include <expected>

namespace orlentis {

// Checks one author's signature over an operation's signing data. Called on the replay's thread.
class SpaceMembershipSignatureVerifying {
public:
    virtual ~SpaceMembershipSignatureVerifying() = default;
    // True when valid, false when not; an error when no check could be made.
    virtual std::expected<bool, SpaceMembershipSignatureError> verify(const QByteArray& signature, const QByteArray& signedData,
                                                                      const QByteArray& authorPublicKey) const = 0;
};

} // namespace orlentis
