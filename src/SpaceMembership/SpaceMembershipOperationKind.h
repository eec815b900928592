#pragma once

#include "SpaceMembership/SpaceDeviceRecord.h"
#include "SpaceMembership/SpaceMembershipOperationType.h"
#include "SpaceMembership/SpaceRecord.h"

#include <variant>

namespace orlentis {

// The payloads of the seven operation kinds. Nothing here checks or changes its fields: what an
// operation may carry is decided by the replay.
struct CreateSpaceMembershipPayload {
    SpaceRecord space;
    SpaceDeviceRecord creatorDevice;
    bool operator==(const CreateSpaceMembershipPayload&) const = default;
};

struct AddSpaceDeviceMembershipPayload {
    SpaceDeviceRecord device;
    bool operator==(const AddSpaceDeviceMembershipPayload&) const = default;
};

struct RemoveSpaceDeviceMembershipPayload {
    SpaceDeviceID deviceID;
    bool operator==(const RemoveSpaceDeviceMembershipPayload&) const = default;
};

// One record serves both grantRole and revokeRole.
struct SpaceRoleMembershipPayload {
    SpaceDeviceID deviceID;
    SpaceRole role = SpaceRole::member;
    bool operator==(const SpaceRoleMembershipPayload&) const = default;
};

struct RenameSpaceDeviceMembershipPayload {
    SpaceDeviceID deviceID;
    QString displayName;
    bool operator==(const RenameSpaceDeviceMembershipPayload&) const = default;
};

struct LeaveSpaceMembershipPayload {
    SpaceDeviceID deviceID;
    bool operator==(const LeaveSpaceMembershipPayload&) const = default;
};

// What an operation does: one case per operation type, each with its payload. Encoded as
// {"type": "<type>", "<type>": payload}; grantRole and revokeRole with equal payloads differ.
class SpaceMembershipOperationKind {
public:
    SpaceMembershipOperationKind() = default; // leaveSpace of no device
    static SpaceMembershipOperationKind createSpace(CreateSpaceMembershipPayload payload);
    static SpaceMembershipOperationKind addDevice(AddSpaceDeviceMembershipPayload payload);
    static SpaceMembershipOperationKind removeDevice(RemoveSpaceDeviceMembershipPayload payload);
    static SpaceMembershipOperationKind grantRole(SpaceRoleMembershipPayload payload);
    static SpaceMembershipOperationKind revokeRole(SpaceRoleMembershipPayload payload);
    static SpaceMembershipOperationKind renameDevice(RenameSpaceDeviceMembershipPayload payload);
    static SpaceMembershipOperationKind leaveSpace(LeaveSpaceMembershipPayload payload);

    SpaceMembershipOperationType operationType() const { return m_type; }

    // The payload of the given record type; nothing when the kind carries another.
    template <typename Payload>
    const Payload* payload() const { return std::get_if<Payload>(&m_payload); }

    SpaceEncoded toJson(SpaceJsonForm form) const;
    static nimbra::json::Decoded<SpaceMembershipOperationKind> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const SpaceMembershipOperationKind&) const = default;

private:
    using Payload = std::variant<LeaveSpaceMembershipPayload, CreateSpaceMembershipPayload, AddSpaceDeviceMembershipPayload,
                                 RemoveSpaceDeviceMembershipPayload, SpaceRoleMembershipPayload,
                                 RenameSpaceDeviceMembershipPayload>;
    SpaceMembershipOperationKind(SpaceMembershipOperationType type, Payload payload)
        : m_type(type)
        , m_payload(std::move(payload))
    {
    }

    SpaceMembershipOperationType m_type = SpaceMembershipOperationType::leaveSpace;
    Payload m_payload;
};

} // namespace orlentis
