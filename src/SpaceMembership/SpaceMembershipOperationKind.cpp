#include "SpaceMembership/SpaceMembershipOperationKind.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;
using Type = SpaceMembershipOperationType;

SpaceMembershipOperationKind SpaceMembershipOperationKind::createSpace(CreateSpaceMembershipPayload payload)
{
    return {Type::createSpace, std::move(payload)};
}

SpaceMembershipOperationKind SpaceMembershipOperationKind::addDevice(AddSpaceDeviceMembershipPayload payload)
{
    return {Type::addDevice, std::move(payload)};
}

SpaceMembershipOperationKind SpaceMembershipOperationKind::removeDevice(RemoveSpaceDeviceMembershipPayload payload)
{
    return {Type::removeDevice, std::move(payload)};
}

SpaceMembershipOperationKind SpaceMembershipOperationKind::grantRole(SpaceRoleMembershipPayload payload)
{
    return {Type::grantRole, std::move(payload)};
}

SpaceMembershipOperationKind SpaceMembershipOperationKind::revokeRole(SpaceRoleMembershipPayload payload)
{
    return {Type::revokeRole, std::move(payload)};
}

SpaceMembershipOperationKind SpaceMembershipOperationKind::renameDevice(RenameSpaceDeviceMembershipPayload payload)
{
    return {Type::renameDevice, std::move(payload)};
}

SpaceMembershipOperationKind SpaceMembershipOperationKind::leaveSpace(LeaveSpaceMembershipPayload payload)
{
    return {Type::leaveSpace, std::move(payload)};
}

namespace {

ExactJsonValue deviceIDObject(const SpaceDeviceID& deviceID)
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("deviceID"), ExactJsonValue::string(deviceID.rawValue));
    return json;
}

nimbra::json::Decoded<SpaceDeviceID> readDeviceID(const ExactJsonValue& json)
{
    const auto text = exact::requiredString(json, u"deviceID");
    if (!text)
        return std::unexpected(text.error());
    return SpaceDeviceID(*text);
}

template <typename Record>
nimbra::json::Decoded<Record> readRecord(const ExactJsonValue& json, QStringView key)
{
    const auto object = exact::requiredObject(json, key);
    if (!object)
        return std::unexpected(object.error());
    auto record = Record::fromJson(**object);
    if (!record)
        return std::unexpected(nimbra::json::nested(record.error(), key));
    return record;
}

nimbra::json::Decoded<SpaceMembershipOperationKind> readPayload(Type type, const ExactJsonValue& json)
{
    switch (type) {
    case Type::createSpace: {
        auto space = readRecord<SpaceRecord>(json, u"space");
        if (!space)
            return std::unexpected(space.error());
        auto creator = readRecord<SpaceDeviceRecord>(json, u"creatorDevice");
        if (!creator)
            return std::unexpected(creator.error());
        return SpaceMembershipOperationKind::createSpace({std::move(*space), std::move(*creator)});
    }
    case Type::addDevice: {
        auto device = readRecord<SpaceDeviceRecord>(json, u"device");
        if (!device)
            return std::unexpected(device.error());
        return SpaceMembershipOperationKind::addDevice({std::move(*device)});
    }
    case Type::grantRole:
    case Type::revokeRole: {
        auto deviceID = readDeviceID(json);
        if (!deviceID)
            return std::unexpected(deviceID.error());
        const auto roleText = exact::requiredString(json, u"role");
        if (!roleText)
            return std::unexpected(roleText.error());
        const auto role = spaceRoleFromText(*roleText);
        if (!role)
            return std::unexpected(nimbra::json::invalidValue(u"role"));
        SpaceRoleMembershipPayload payload{std::move(*deviceID), *role};
        return type == Type::grantRole ? SpaceMembershipOperationKind::grantRole(std::move(payload))
                                       : SpaceMembershipOperationKind::revokeRole(std::move(payload));
    }
    case Type::renameDevice: {
        auto deviceID = readDeviceID(json);
        if (!deviceID)
            return std::unexpected(deviceID.error());
        const auto name = exact::requiredString(json, u"displayName");
        if (!name)
            return std::unexpected(name.error());
        return SpaceMembershipOperationKind::renameDevice({std::move(*deviceID), *name});
    }
    case Type::removeDevice:
    case Type::leaveSpace: {
        auto deviceID = readDeviceID(json);
        if (!deviceID)
            return std::unexpected(deviceID.error());
        return type == Type::removeDevice ? SpaceMembershipOperationKind::removeDevice({std::move(*deviceID)})
                                          : SpaceMembershipOperationKind::leaveSpace({std::move(*deviceID)});
    }
    }
    return std::unexpected(nimbra::json::invalidValue(u"type"));
}

} // namespace

SpaceEncoded SpaceMembershipOperationKind::toJson(SpaceJsonForm form) const
{
    auto payloadJson = std::visit(
        [form](const auto& payload) -> SpaceEncoded {
            using P = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<P, CreateSpaceMembershipPayload>) {
                auto space = payload.space.toJson(form);
                if (!space)
                    return space;
                auto creator = payload.creatorDevice.toJson(form);
                if (!creator)
                    return creator;
                ExactJsonValue json = ExactJsonValue::object();
                json.insert(QStringLiteral("space"), std::move(*space));
                json.insert(QStringLiteral("creatorDevice"), std::move(*creator));
                return json;
            } else if constexpr (std::is_same_v<P, AddSpaceDeviceMembershipPayload>) {
                auto device = payload.device.toJson(form);
                if (!device)
                    return device;
                ExactJsonValue json = ExactJsonValue::object();
                json.insert(QStringLiteral("device"), std::move(*device));
                return json;
            } else if constexpr (std::is_same_v<P, SpaceRoleMembershipPayload>) {
                ExactJsonValue json = deviceIDObject(payload.deviceID);
                json.insert(QStringLiteral("role"), ExactJsonValue::string(spaceRoleText(payload.role)));
                return json;
            } else if constexpr (std::is_same_v<P, RenameSpaceDeviceMembershipPayload>) {
                ExactJsonValue json = deviceIDObject(payload.deviceID);
                json.insert(QStringLiteral("displayName"), ExactJsonValue::string(payload.displayName));
                return json;
            } else {
                return deviceIDObject(payload.deviceID);
            }
        },
        m_payload);
    if (!payloadJson)
        return payloadJson;
    const QString typeText = spaceMembershipOperationTypeText(m_type);
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("type"), ExactJsonValue::string(typeText));
    json.insert(typeText, std::move(*payloadJson));
    return json;
}

nimbra::json::Decoded<SpaceMembershipOperationKind> SpaceMembershipOperationKind::fromJson(const ExactJsonValue& json)
{
    const auto typeText = exact::requiredString(json, u"type");
    if (!typeText)
        return std::unexpected(typeText.error());
    const auto type = spaceMembershipOperationTypeFromText(*typeText);
    if (!type)
        return std::unexpected(nimbra::json::invalidValue(u"type"));
    // Only the member named by "type" is read; payloads under other types' keys are ignored.
    const auto payload = exact::requiredObject(json, *typeText);
    if (!payload)
        return std::unexpected(payload.error());
    auto kind = readPayload(*type, **payload);
    if (!kind)
        return std::unexpected(nimbra::json::nested(kind.error(), *typeText));
    return kind;
}

} // namespace orlentis
