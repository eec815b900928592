#pragma once

#include "SpaceMembership/SpaceDeviceRecord.h"
#include "SpaceMembership/SpaceMembershipHead.h"
#include "SpaceMembership/SpaceMembershipOperationID.h"
#include "SpaceMembership/SpaceRecord.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace orlentis {

// The membership a log describes. Devices never leave devicesByID: removal and departure only
// change their status, so an identifier once used can never be added again.
struct SpaceMembershipState {
    std::optional<SpaceRecord> space;
    std::map<SpaceDeviceID, SpaceDeviceRecord> devicesByID;
    std::vector<SpaceMembershipHead> membershipHeads;
    std::map<SpaceDeviceID, std::uint64_t> authorSequencesByDeviceID;

    SpaceMembershipState() = default;
    // Stores the heads without repeats in ascending order.
    SpaceMembershipState(std::optional<SpaceRecord> space, std::map<SpaceDeviceID, SpaceDeviceRecord> devicesByID,
                         std::vector<SpaceMembershipHead> membershipHeads,
                         std::map<SpaceDeviceID, std::uint64_t> authorSequencesByDeviceID);

    // Active devices in ascending identifier order, and the owners and administrators among them.
    std::vector<SpaceDeviceRecord> activeDevices() const;
    std::vector<SpaceDeviceID> ownerDeviceIDs() const;
    std::vector<SpaceDeviceID> administratorDeviceIDs() const;
    std::optional<SpaceMembershipHead> currentMembershipHead() const;
    std::optional<SpaceDeviceRecord> device(const SpaceDeviceID& id) const;

    // Maps are written as flat arrays alternating key and value, in key order.
    SpaceEncoded toJson(SpaceJsonForm form = SpaceJsonForm::stored) const;
    static nimbra::json::Decoded<SpaceMembershipState> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const SpaceMembershipState&) const = default;
};

// What a replay gives: the state after the last applied operation, the operations that took
// effect and the repetitions that were skipped (one entry per repetition), in input order.
struct SpaceMembershipReplayResult {
    SpaceMembershipState state;
    std::vector<SpaceMembershipOperationID> appliedOperationIDs;
    std::vector<SpaceMembershipOperationID> duplicateOperationIDs;

    SpaceEncoded toJson(SpaceJsonForm form = SpaceJsonForm::stored) const;

    bool operator==(const SpaceMembershipReplayResult&) const = default;
};

} // namespace orlentis
