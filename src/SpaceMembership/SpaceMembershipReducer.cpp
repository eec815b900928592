#include "SpaceMembership/SpaceMembershipReducer.h"

#include "NimbraCore/UnicodeText.h"
#include "SpaceMembership/SpaceNamespace.h"

#include <QHash>

#include <algorithm>

namespace orlentis::SpaceMembershipReducer {

namespace {

using Error = SpaceMembershipValidationError;
using Type = SpaceMembershipOperationType;
using Failure = std::unexpected<SpaceMembershipReplayError>;

Failure refuse(Error error)
{
    return Failure(SpaceMembershipReplayError{std::move(error)});
}

// One operation checked against the state the earlier ones left, then applied to it.
class OperationStep {
public:
    OperationStep(SpaceMembershipState& state, const SpaceMembershipOperation& operation, const SpaceMembershipHead& head,
                  const SpaceMembershipReplayOptions& options)
        : m_state(state)
        , m_operation(operation)
        , m_head(head)
        , m_options(options)
        , m_id(operation.id)
        , m_at(operation.createdAt)
    {
    }

    std::expected<void, SpaceMembershipReplayError> run()
    {
        const auto heads = SpaceMembershipHead::normalized(m_operation.previousMembershipHeads);
        const bool creates = m_operation.operationType() == Type::createSpace;
        if (m_state.space) {
            if (m_operation.spaceID != m_state.space->id)
                return refuse(Error::operationSpaceMismatch(m_id, m_state.space->id, m_operation.spaceID));
            if (creates)
                return refuse(Error::createSpaceMustBeFirst(m_id));
            if (heads != m_state.membershipHeads)
                return refuse(Error::staleMembershipHeads(m_id, m_state.membershipHeads, heads));
        } else {
            if (!creates)
                return refuse(Error::missingCreateSpace(m_id));
            if (!heads.empty())
                return refuse(Error::staleMembershipHeads(m_id, {}, heads));
        }

        QByteArray authorKey;
        if (creates) {
            const auto& payload = *m_operation.kind.payload<CreateSpaceMembershipPayload>();
            const SpaceDeviceRecord& creator = payload.creatorDevice;
            if (creator.id != m_operation.authorDeviceID || payload.space.id != m_operation.spaceID || !creator.isActive()
                || !creator.isOwner())
                return refuse(Error::invalidCreateSpace(m_id));
            if (creator.publicKey.isEmpty())
                return refuse(Error::invalidDevicePublicKey(m_id, creator.id));
            authorKey = creator.publicKey;
        } else {
            const auto author = m_state.devicesByID.find(m_operation.authorDeviceID);
            if (author == m_state.devicesByID.end())
                return refuse(Error::unknownAuthor(m_id, m_operation.authorDeviceID));
            if (!author->second.isActive())
                return refuse(Error::revokedAuthor(m_id, m_operation.authorDeviceID));
            authorKey = author->second.publicKey;
        }

        const auto last = m_state.authorSequencesByDeviceID.find(m_operation.authorDeviceID);
        // A device whose last operation carried the largest sequence can author no further one.
        const bool exhausted = last != m_state.authorSequencesByDeviceID.end() && last->second == UINT64_MAX;
        const std::uint64_t expected = last == m_state.authorSequencesByDeviceID.end() ? 1 : last->second + 1;
        if (exhausted || m_operation.authorSequence != expected)
            return refuse(Error::invalidAuthorSequence(m_id, m_operation.authorDeviceID, expected, m_operation.authorSequence));

        if (auto checked = checkSignature(authorKey); !checked)
            return checked;
        if (auto applied = applyKind(); !applied)
            return applied;

        m_state.authorSequencesByDeviceID[m_operation.authorDeviceID] = m_operation.authorSequence;
        m_state.membershipHeads = {m_head};
        m_state.space->membershipHeads = {m_head};
        m_state.space->updatedAt = m_at;

        auto active = [this](auto predicate) {
            return std::any_of(m_state.devicesByID.begin(), m_state.devicesByID.end(),
                               [&](const auto& entry) { return entry.second.isActive() && predicate(entry.second); });
        };
        if (!active([](const SpaceDeviceRecord& device) { return device.isOwner(); }))
            return refuse(Error::zeroOwnerPrevented(m_id));
        if (!active([](const SpaceDeviceRecord& device) { return device.canAdministerMembership(); }))
            return refuse(Error::zeroAdminPrevented(m_id));
        return {};
    }

private:
    std::expected<void, SpaceMembershipReplayError> checkSignature(const QByteArray& authorKey)
    {
        if (!m_options.signatureVerifier) {
            if (m_options.requiresSignatureVerification)
                return refuse(Error::signatureVerifierRequired(m_id));
            return {};
        }
        const auto signedData = m_operation.signingData();
        if (!signedData)
            return Failure(SpaceMembershipReplayError{signedData.error()});
        const auto verified = m_options.signatureVerifier->verify(m_operation.signature, *signedData, authorKey);
        if (!verified)
            return Failure(SpaceMembershipReplayError{verified.error()});
        if (!*verified)
            return refuse(Error::invalidSignature(m_id, m_operation.authorDeviceID));
        return {};
    }

    const SpaceDeviceRecord& author() const { return m_state.devicesByID.at(m_operation.authorDeviceID); }

    std::expected<void, SpaceMembershipReplayError> requireAuthor(SpaceRole atLeast) const
    {
        if (!author().hasRole(atLeast))
            return refuse(Error::unauthorizedAuthor(m_id, m_operation.authorDeviceID, atLeast));
        return {};
    }

    std::expected<void, SpaceMembershipReplayError> requireAuthorOwner() const
    {
        if (!author().isOwner())
            return refuse(Error::unauthorizedAuthor(m_id, m_operation.authorDeviceID, SpaceRole::owner));
        return {};
    }

    // The device must exist and be active; its record on success.
    std::expected<SpaceDeviceRecord*, SpaceMembershipReplayError> activeDevice(const SpaceDeviceID& deviceID)
    {
        const auto it = m_state.devicesByID.find(deviceID);
        if (it == m_state.devicesByID.end())
            return refuse(Error::unknownDevice(m_id, deviceID));
        if (!it->second.isActive())
            return refuse(Error::inactiveDevice(m_id, deviceID));
        return &it->second;
    }

    std::expected<void, SpaceMembershipReplayError> applyKind()
    {
        const SpaceMembershipOperationKind& kind = m_operation.kind;
        switch (kind.operationType()) {
        case Type::createSpace:
            return createSpace(*kind.payload<CreateSpaceMembershipPayload>());
        case Type::addDevice:
            return addDevice(kind.payload<AddSpaceDeviceMembershipPayload>()->device);
        case Type::removeDevice:
            return removeDevice(kind.payload<RemoveSpaceDeviceMembershipPayload>()->deviceID);
        case Type::grantRole:
        case Type::revokeRole:
            return changeRole(*kind.payload<SpaceRoleMembershipPayload>(), kind.operationType() == Type::grantRole);
        case Type::renameDevice:
            return rename(*kind.payload<RenameSpaceDeviceMembershipPayload>());
        case Type::leaveSpace:
            return leave(kind.payload<LeaveSpaceMembershipPayload>()->deviceID);
        }
        return {};
    }

    std::expected<void, SpaceMembershipReplayError> createSpace(const CreateSpaceMembershipPayload& payload)
    {
        const QString derived = SpaceNamespace::headscaleUserName(m_operation.spaceID);
        if (payload.space.tailnetNamespace != derived)
            return refuse(Error::invalidSpaceNamespace(m_id, derived, payload.space.tailnetNamespace));
        if (payload.space.creatorDeviceID && *payload.space.creatorDeviceID != m_operation.authorDeviceID)
            return refuse(Error::invalidCreateSpace(m_id));
        SpaceRecord space = payload.space;
        space.creatorDeviceID = m_operation.authorDeviceID;
        space.updatedAt = m_at;
        SpaceDeviceRecord creator = payload.creatorDevice;
        creator.status = SpaceDeviceStatus::active;
        creator.addedByDeviceID.reset();
        creator.removedByDeviceID.reset();
        creator.removedAt.reset();
        creator.updatedAt = m_at;
        m_state.space = std::move(space);
        m_state.devicesByID.clear();
        m_state.devicesByID.emplace(creator.id, std::move(creator));
        return {};
    }

    std::expected<void, SpaceMembershipReplayError> addDevice(const SpaceDeviceRecord& device)
    {
        if (auto allowed = requireAuthor(SpaceRole::admin); !allowed)
            return allowed;
        if (device.isOwner()) {
            if (auto allowed = requireAuthorOwner(); !allowed)
                return allowed;
        }
        if (m_state.devicesByID.contains(device.id))
            return refuse(Error::duplicateDevice(m_id, device.id));
        if (device.publicKey.isEmpty())
            return refuse(Error::invalidDevicePublicKey(m_id, device.id));
        SpaceDeviceRecord added = device;
        added.status = SpaceDeviceStatus::active;
        added.addedByDeviceID = m_operation.authorDeviceID;
        added.removedByDeviceID.reset();
        added.removedAt.reset();
        added.updatedAt = m_at;
        m_state.devicesByID.emplace(added.id, std::move(added));
        return {};
    }

    std::expected<void, SpaceMembershipReplayError> removeDevice(const SpaceDeviceID& deviceID)
    {
        if (auto allowed = requireAuthor(SpaceRole::admin); !allowed)
            return allowed;
        auto device = activeDevice(deviceID);
        if (!device)
            return std::unexpected(device.error());
        if ((*device)->isOwner()) {
            if (auto allowed = requireAuthorOwner(); !allowed)
                return allowed;
        }
        **device = (*device)->markingRemoved(m_operation.authorDeviceID, m_at);
        return {};
    }

    std::expected<void, SpaceMembershipReplayError> changeRole(const SpaceRoleMembershipPayload& payload, bool granting)
    {
        auto allowed = payload.role == SpaceRole::owner ? requireAuthorOwner() : requireAuthor(SpaceRole::admin);
        if (!allowed)
            return allowed;
        auto device = activeDevice(payload.deviceID);
        if (!device)
            return std::unexpected(device.error());
        if (granting) {
            **device = (*device)->granting(payload.role, m_at);
            return {};
        }
        if (!(*device)->roles.contains(payload.role))
            return refuse(Error::invalidRoleChange(m_id, payload.deviceID, payload.role));
        auto revoked = (*device)->revoking(payload.role, m_at);
        if (!revoked)
            return refuse(Error::invalidRoleChange(m_id, payload.deviceID, payload.role));
        **device = std::move(*revoked);
        return {};
    }

    std::expected<void, SpaceMembershipReplayError> rename(const RenameSpaceDeviceMembershipPayload& payload)
    {
        if (auto allowed = requireAuthor(SpaceRole::member); !allowed)
            return allowed;
        if (author().id != payload.deviceID && !author().canAdministerMembership())
            return refuse(Error::unauthorizedAuthor(m_id, m_operation.authorDeviceID, SpaceRole::admin));
        auto device = activeDevice(payload.deviceID);
        if (!device)
            return std::unexpected(device.error());
        if (nimbra::isBlankText(payload.displayName))
            return refuse(Error::invalidRename(m_id, payload.deviceID));
        **device = (*device)->renamed(payload.displayName, m_at);
        return {};
    }

    std::expected<void, SpaceMembershipReplayError> leave(const SpaceDeviceID& deviceID)
    {
        if (deviceID != m_operation.authorDeviceID)
            return refuse(Error::invalidLeave(m_id, deviceID));
        SpaceDeviceRecord& record = m_state.devicesByID.at(m_operation.authorDeviceID);
        record = record.markingLeft(m_at);
        return {};
    }

    SpaceMembershipState& m_state;
    const SpaceMembershipOperation& m_operation;
    const SpaceMembershipHead& m_head;
    const SpaceMembershipReplayOptions& m_options;
    const SpaceMembershipOperationID& m_id;
    nimbra::Date m_at;
};

} // namespace

std::expected<SpaceMembershipReplayResult, SpaceMembershipReplayError>
replay(const std::vector<SpaceMembershipOperation>& operations, const SpaceMembershipReplayOptions& options)
{
    SpaceMembershipReplayResult result;
    QHash<SpaceMembershipOperationID, SpaceMembershipHead> headsByID;
    for (const SpaceMembershipOperation& operation : operations) {
        const auto head = operation.membershipHead();
        if (!head)
            return Failure(SpaceMembershipReplayError{head.error()});
        const auto seen = headsByID.constFind(operation.id);
        if (seen != headsByID.cend()) {
            if (*seen != *head)
                return refuse(Error::conflictingDuplicateOperationID(operation.id));
            result.duplicateOperationIDs.push_back(operation.id);
            continue;
        }
        headsByID.insert(operation.id, *head);
        if (auto applied = OperationStep(result.state, operation, *head, options).run(); !applied)
            return std::unexpected(applied.error());
        result.appliedOperationIDs.push_back(operation.id);
    }
    return result;
}

std::expected<SpaceMembershipState, SpaceMembershipReplayError>
verify(const std::vector<SpaceMembershipOperation>& operations, const SpaceMembershipReplayOptions& options)
{
    auto result = replay(operations, options);
    if (!result)
        return std::unexpected(result.error());
    return std::move(result->state);
}

} // namespace orlentis::SpaceMembershipReducer
