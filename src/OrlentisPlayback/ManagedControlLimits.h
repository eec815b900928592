#pragma once

#include "Models/SpaceID.h"

#include <QString>

#include <optional>

namespace orlentis {

// What a managed deployment takes away from a playing camera's controls, each with the sentence
// the control shows in its place. Nothing is taken on a computer that is not managed. The models
// stop what the policy forbids; this only tells the controls, so that none is offered that would
// do nothing.
struct ManagedControlLimits {
    std::optional<QString> audio;
    std::optional<QString> capture;
    std::optional<QString> orientation;

    // From the feature gate, and for the orientation from the write lock of the Space it is
    // stored in (none: the orientation is not stored, so it is never locked).
    static ManagedControlLimits current(const std::optional<SpaceID>& space);
    // Why a group's layout (its scale, a tile's scale, Reset Layout) cannot be changed here, when
    // the Space it is stored in is locked.
    static std::optional<QString> groupLayout(const std::optional<SpaceID>& space);

    // The sentences of what is taken, in one line; empty when nothing is.
    QString note() const;
    bool any() const { return audio || capture || orientation; }
    bool operator==(const ManagedControlLimits&) const = default;
};

} // namespace orlentis
