#pragma once

#include "Models/SpaceID.h"
#include "SpaceMembership/SpaceMembershipHead.h"
#include "SpaceMembership/SpaceMembershipOperationID.h"
#include "SpaceMembership/SpaceRole.h"

#include <cstdint>
#include <vector>

namespace orlentis {

// Why the replay refused an operation. Every case carries the refused operation's identifier;
// description() is the finished sentence naming it.
class SpaceMembershipValidationError {
public:
    enum class Case {
        missingCreateSpace,
        createSpaceMustBeFirst,
        operationSpaceMismatch,
        staleMembershipHeads,
        conflictingDuplicateOperationID,
        invalidAuthorSequence,
        unknownAuthor,
        revokedAuthor,
        unauthorizedAuthor,
        unknownDevice,
        inactiveDevice,
        duplicateDevice,
        invalidCreateSpace,
        invalidSpaceNamespace,
        invalidDevicePublicKey,
        invalidRoleChange,
        invalidRename,
        invalidLeave,
        zeroOwnerPrevented,
        zeroAdminPrevented,
        signatureVerifierRequired,
        invalidSignature,
    };
    using OperationID = SpaceMembershipOperationID;
    using Heads = std::vector<SpaceMembershipHead>;

    static SpaceMembershipValidationError missingCreateSpace(OperationID operationID);
    static SpaceMembershipValidationError createSpaceMustBeFirst(OperationID operationID);
    static SpaceMembershipValidationError operationSpaceMismatch(OperationID operationID, SpaceID expected, SpaceID actual);
    static SpaceMembershipValidationError staleMembershipHeads(OperationID operationID, Heads expected, Heads actual);
    static SpaceMembershipValidationError conflictingDuplicateOperationID(OperationID operationID);
    static SpaceMembershipValidationError invalidAuthorSequence(OperationID operationID, SpaceDeviceID authorDeviceID,
                                                                std::uint64_t expected, std::uint64_t actual);
    static SpaceMembershipValidationError unknownAuthor(OperationID operationID, SpaceDeviceID authorDeviceID);
    static SpaceMembershipValidationError revokedAuthor(OperationID operationID, SpaceDeviceID authorDeviceID);
    static SpaceMembershipValidationError unauthorizedAuthor(OperationID operationID, SpaceDeviceID authorDeviceID,
                                                             SpaceRole requiredRole);
    static SpaceMembershipValidationError unknownDevice(OperationID operationID, SpaceDeviceID deviceID);
    static SpaceMembershipValidationError inactiveDevice(OperationID operationID, SpaceDeviceID deviceID);
    static SpaceMembershipValidationError duplicateDevice(OperationID operationID, SpaceDeviceID deviceID);
    static SpaceMembershipValidationError invalidCreateSpace(OperationID operationID);
    static SpaceMembershipValidationError invalidSpaceNamespace(OperationID operationID, QString expected, QString actual);
    static SpaceMembershipValidationError invalidDevicePublicKey(OperationID operationID, SpaceDeviceID deviceID);
    static SpaceMembershipValidationError invalidRoleChange(OperationID operationID, SpaceDeviceID deviceID, SpaceRole role);
    static SpaceMembershipValidationError invalidRename(OperationID operationID, SpaceDeviceID deviceID);
    static SpaceMembershipValidationError invalidLeave(OperationID operationID, SpaceDeviceID deviceID);
    static SpaceMembershipValidationError zeroOwnerPrevented(OperationID operationID);
    static SpaceMembershipValidationError zeroAdminPrevented(OperationID operationID);
    static SpaceMembershipValidationError signatureVerifierRequired(OperationID operationID);
    static SpaceMembershipValidationError invalidSignature(OperationID operationID, SpaceDeviceID authorDeviceID);

    Case errorCase() const { return m_case; }
    const OperationID& operationID() const { return m_operationID; }
    // The author or the device the case names; empty for cases that name none.
    const SpaceDeviceID& deviceID() const { return m_device; }
    SpaceRole role() const { return m_role; }
    // Expected and actual values as the description shows them (Space, heads, sequence, namespace).
    const QString& expected() const { return m_expected; }
    const QString& actual() const { return m_actual; }

    QString description() const;

    bool operator==(const SpaceMembershipValidationError&) const = default;

private:
    SpaceMembershipValidationError(Case errorCase, OperationID operationID)
        : m_case(errorCase)
        , m_operationID(std::move(operationID))
    {
    }

    Case m_case;
    OperationID m_operationID;
    SpaceDeviceID m_device;
    SpaceRole m_role = SpaceRole::viewer;
    QString m_expected;
    QString m_actual;
};

} // namespace orlentis
