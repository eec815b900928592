#pragma once

#include "SpaceMembership/SpaceMembershipOperation.h"
#include "SpaceMembership/SpaceMembershipReplayError.h"
#include "SpaceMembership/SpaceMembershipReplayOptions.h"
#include "SpaceMembership/SpaceMembershipState.h"

#include <expected>
#include <vector>

namespace orlentis {

// Replays a membership log, strictly in the order given, onto an empty state. Pure: no clock,
// storage, network or log; the first refused operation fails the whole replay.
namespace SpaceMembershipReducer {

std::expected<SpaceMembershipReplayResult, SpaceMembershipReplayError>
replay(const std::vector<SpaceMembershipOperation>& operations, const SpaceMembershipReplayOptions& options = {});

// The replay's state alone.
std::expected<SpaceMembershipState, SpaceMembershipReplayError>
verify(const std::vector<SpaceMembershipOperation>& operations, const SpaceMembershipReplayOptions& options = {});

} // namespace SpaceMembershipReducer

} // namespace orlentis
