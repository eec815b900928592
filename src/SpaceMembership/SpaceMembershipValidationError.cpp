#include "SpaceMembership/SpaceMembershipValidationError.h"

namespace orlentis {

using Error = SpaceMembershipValidationError;

Error Error::missingCreateSpace(OperationID operationID)
{
    return {Case::missingCreateSpace, std::move(operationID)};
}

Error Error::createSpaceMustBeFirst(OperationID operationID)
{
    return {Case::createSpaceMustBeFirst, std::move(operationID)};
}

Error Error::operationSpaceMismatch(OperationID operationID, SpaceID expected, SpaceID actual)
{
    Error error(Case::operationSpaceMismatch, std::move(operationID));
    error.m_expected = expected.rawValue;
    error.m_actual = actual.rawValue;
    return error;
}

Error Error::staleMembershipHeads(OperationID operationID, Heads expected, Heads actual)
{
    Error error(Case::staleMembershipHeads, std::move(operationID));
    error.m_expected = SpaceMembershipHead::listText(expected);
    error.m_actual = SpaceMembershipHead::listText(actual);
    return error;
}

Error Error::conflictingDuplicateOperationID(OperationID operationID)
{
    return {Case::conflictingDuplicateOperationID, std::move(operationID)};
}

Error Error::invalidAuthorSequence(OperationID operationID, SpaceDeviceID authorDeviceID, std::uint64_t expected,
                                   std::uint64_t actual)
{
    Error error(Case::invalidAuthorSequence, std::move(operationID));
    error.m_device = std::move(authorDeviceID);
    error.m_expected = QString::number(expected);
    error.m_actual = QString::number(actual);
    return error;
}

Error Error::unknownAuthor(OperationID operationID, SpaceDeviceID authorDeviceID)
{
    Error error(Case::unknownAuthor, std::move(operationID));
    error.m_device = std::move(authorDeviceID);
    return error;
}

Error Error::revokedAuthor(OperationID operationID, SpaceDeviceID authorDeviceID)
{
    Error error(Case::revokedAuthor, std::move(operationID));
    error.m_device = std::move(authorDeviceID);
    return error;
}

Error Error::unauthorizedAuthor(OperationID operationID, SpaceDeviceID authorDeviceID, SpaceRole requiredRole)
{
    Error error(Case::unauthorizedAuthor, std::move(operationID));
    error.m_device = std::move(authorDeviceID);
    error.m_role = requiredRole;
    return error;
}

Error Error::unknownDevice(OperationID operationID, SpaceDeviceID deviceID)
{
    Error error(Case::unknownDevice, std::move(operationID));
    error.m_device = std::move(deviceID);
    return error;
}

Error Error::inactiveDevice(OperationID operationID, SpaceDeviceID deviceID)
{
    Error error(Case::inactiveDevice, std::move(operationID));
    error.m_device = std::move(deviceID);
    return error;
}

Error Error::duplicateDevice(OperationID operationID, SpaceDeviceID deviceID)
{
    Error error(Case::duplicateDevice, std::move(operationID));
    error.m_device = std::move(deviceID);
    return error;
}

Error Error::invalidCreateSpace(OperationID operationID)
{
    return {Case::invalidCreateSpace, std::move(operationID)};
}

Error Error::invalidSpaceNamespace(OperationID operationID, QString expected, QString actual)
{
    Error error(Case::invalidSpaceNamespace, std::move(operationID));
    error.m_expected = std::move(expected);
    error.m_actual = std::move(actual);
    return error;
}

Error Error::invalidDevicePublicKey(OperationID operationID, SpaceDeviceID deviceID)
{
    Error error(Case::invalidDevicePublicKey, std::move(operationID));
    error.m_device = std::move(deviceID);
    return error;
}

Error Error::invalidRoleChange(OperationID operationID, SpaceDeviceID deviceID, SpaceRole role)
{
    Error error(Case::invalidRoleChange, std::move(operationID));
    error.m_device = std::move(deviceID);
    error.m_role = role;
    return error;
}

Error Error::invalidRename(OperationID operationID, SpaceDeviceID deviceID)
{
    Error error(Case::invalidRename, std::move(operationID));
    error.m_device = std::move(deviceID);
    return error;
}

Error Error::invalidLeave(OperationID operationID, SpaceDeviceID deviceID)
{
    Error error(Case::invalidLeave, std::move(operationID));
    error.m_device = std::move(deviceID);
    return error;
}

Error Error::zeroOwnerPrevented(OperationID operationID)
{
    return {Case::zeroOwnerPrevented, std::move(operationID)};
}

Error Error::zeroAdminPrevented(OperationID operationID)
{
    return {Case::zeroAdminPrevented, std::move(operationID)};
}

Error Error::signatureVerifierRequired(OperationID operationID)
{
    return {Case::signatureVerifierRequired, std::move(operationID)};
}

Error Error::invalidSignature(OperationID operationID, SpaceDeviceID authorDeviceID)
{
    Error error(Case::invalidSignature, std::move(operationID));
    error.m_device = std::move(authorDeviceID);
    return error;
}

QString Error::description() const
{
    const QString& id = m_operationID.rawValue;
    const QString& device = m_device.rawValue;
    const QString operation = QStringLiteral("Membership operation ") + id;
    switch (m_case) {
    case Case::missingCreateSpace:
        return operation + QStringLiteral(" was replayed before createSpace.");
    case Case::createSpaceMustBeFirst:
        return QStringLiteral("createSpace operation ") + id + QStringLiteral(" was replayed after membership already existed.");
    case Case::operationSpaceMismatch:
        return operation + QStringLiteral(" targets Space ") + m_actual + QStringLiteral(", expected ") + m_expected + u'.';
    case Case::staleMembershipHeads:
        return operation + QStringLiteral(" has previous heads ") + m_actual + QStringLiteral(", expected ") + m_expected + u'.';
    case Case::conflictingDuplicateOperationID:
        return QStringLiteral("Membership operation ID ") + id + QStringLiteral(" was reused with different content.");
    case Case::invalidAuthorSequence:
        return operation + QStringLiteral(" from ") + device + QStringLiteral(" has sequence ") + m_actual
               + QStringLiteral(", expected ") + m_expected + u'.';
    case Case::unknownAuthor:
        return operation + QStringLiteral(" has unknown author ") + device + u'.';
    case Case::revokedAuthor:
        return operation + QStringLiteral(" was authored by inactive device ") + device + u'.';
    case Case::unauthorizedAuthor:
        return operation + QStringLiteral(" author ") + device + QStringLiteral(" lacks required role ") + spaceRoleText(m_role) + u'.';
    case Case::unknownDevice:
        return operation + QStringLiteral(" references unknown device ") + device + u'.';
    case Case::inactiveDevice:
        return operation + QStringLiteral(" references inactive device ") + device + u'.';
    case Case::duplicateDevice:
        return operation + QStringLiteral(" tried to add existing device ") + device + u'.';
    case Case::invalidCreateSpace:
        return QStringLiteral("createSpace operation ") + id + QStringLiteral(" has inconsistent Space or creator payload.");
    case Case::invalidSpaceNamespace:
        return operation + QStringLiteral(" has namespace ") + m_actual + QStringLiteral(", expected ") + m_expected + u'.';
    case Case::invalidDevicePublicKey:
        return operation + QStringLiteral(" has an empty public key for device ") + device + u'.';
    case Case::invalidRoleChange:
        return operation + QStringLiteral(" cannot change role ") + spaceRoleText(m_role) + QStringLiteral(" for device ") + device + u'.';
    case Case::invalidRename:
        return operation + QStringLiteral(" has an invalid rename for device ") + device + u'.';
    case Case::invalidLeave:
        return operation + QStringLiteral(" cannot make device ") + device + QStringLiteral(" leave.");
    case Case::zeroOwnerPrevented:
        return operation + QStringLiteral(" would leave the Space with no owner.");
    case Case::zeroAdminPrevented:
        return operation + QStringLiteral(" would leave the Space with no administrator.");
    case Case::signatureVerifierRequired:
        return operation + QStringLiteral(" requires signature verification, but no verifier was provided.");
    case Case::invalidSignature:
        return operation + QStringLiteral(" has an invalid signature from ") + device + u'.';
    }
    return operation;
}

} // namespace orlentis
