#include "SpaceMembership/SpaceMembershipState.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

SpaceMembershipState::SpaceMembershipState(std::optional<SpaceRecord> space,
                                           std::map<SpaceDeviceID, SpaceDeviceRecord> devicesByID,
                                           std::vector<SpaceMembershipHead> membershipHeads,
                                           std::map<SpaceDeviceID, std::uint64_t> authorSequencesByDeviceID)
    : space(std::move(space))
    , devicesByID(std::move(devicesByID))
    , membershipHeads(SpaceMembershipHead::normalized(std::move(membershipHeads)))
    , authorSequencesByDeviceID(std::move(authorSequencesByDeviceID))
{
}

std::vector<SpaceDeviceRecord> SpaceMembershipState::activeDevices() const
{
    std::vector<SpaceDeviceRecord> devices;
    for (const auto& [id, device] : devicesByID) {
        if (device.isActive())
            devices.push_back(device);
    }
    return devices;
}

std::vector<SpaceDeviceID> SpaceMembershipState::ownerDeviceIDs() const
{
    std::vector<SpaceDeviceID> ids;
    for (const auto& [id, device] : devicesByID) {
        if (device.isActive() && device.isOwner())
            ids.push_back(id);
    }
    return ids;
}

std::vector<SpaceDeviceID> SpaceMembershipState::administratorDeviceIDs() const
{
    std::vector<SpaceDeviceID> ids;
    for (const auto& [id, device] : devicesByID) {
        if (device.isActive() && device.canAdministerMembership())
            ids.push_back(id);
    }
    return ids;
}

std::optional<SpaceMembershipHead> SpaceMembershipState::currentMembershipHead() const
{
    if (membershipHeads.size() != 1)
        return std::nullopt;
    return membershipHeads.front();
}

std::optional<SpaceDeviceRecord> SpaceMembershipState::device(const SpaceDeviceID& id) const
{
    const auto it = devicesByID.find(id);
    if (it == devicesByID.end())
        return std::nullopt;
    return it->second;
}

namespace {

ExactJsonValue membershipHeadsJson(const std::vector<SpaceMembershipHead>& heads)
{
    ExactJsonValue json = ExactJsonValue::array();
    for (const SpaceMembershipHead& head : heads)
        json.append(ExactJsonValue::string(head.rawValue));
    return json;
}

ExactJsonValue idsJson(const std::vector<SpaceMembershipOperationID>& ids)
{
    ExactJsonValue json = ExactJsonValue::array();
    for (const SpaceMembershipOperationID& id : ids)
        json.append(ExactJsonValue::string(id.rawValue));
    return json;
}

} // namespace

SpaceEncoded SpaceMembershipState::toJson(SpaceJsonForm form) const
{
    ExactJsonValue json = ExactJsonValue::object();
    if (space) {
        auto spaceJson = space->toJson(form);
        if (!spaceJson)
            return spaceJson;
        json.insert(QStringLiteral("space"), std::move(*spaceJson));
    }
    ExactJsonValue devices = ExactJsonValue::array();
    for (const auto& [id, device] : devicesByID) {
        auto deviceJson = device.toJson(form);
        if (!deviceJson)
            return deviceJson;
        devices.append(ExactJsonValue::string(id.rawValue));
        devices.append(std::move(*deviceJson));
    }
    json.insert(QStringLiteral("devicesByID"), std::move(devices));
    json.insert(QStringLiteral("membershipHeads"), membershipHeadsJson(membershipHeads));
    ExactJsonValue sequences = ExactJsonValue::array();
    for (const auto& [id, sequence] : authorSequencesByDeviceID) {
        sequences.append(ExactJsonValue::string(id.rawValue));
        sequences.append(ExactJsonValue::unsignedInteger(sequence));
    }
    json.insert(QStringLiteral("authorSequencesByDeviceID"), std::move(sequences));
    return json;
}

nimbra::json::Decoded<SpaceMembershipState> SpaceMembershipState::fromJson(const ExactJsonValue& json)
{
    using nimbra::json::nested;
    SpaceMembershipState state;
    const auto spaceJson = exact::optionalObject(json, u"space");
    if (!spaceJson)
        return std::unexpected(spaceJson.error());
    if (*spaceJson) {
        auto space = SpaceRecord::fromJson(**spaceJson);
        if (!space)
            return std::unexpected(nested(space.error(), u"space"));
        state.space = std::move(*space);
    }
    const auto devices = exact::requiredArray(json, u"devicesByID");
    if (!devices)
        return std::unexpected(devices.error());
    const auto& deviceElements = (*devices)->elements();
    if (deviceElements.size() % 2 != 0)
        return std::unexpected(nimbra::json::invalidValue(u"devicesByID"));
    for (size_t i = 0; i < deviceElements.size(); i += 2) {
        if (deviceElements[i].kind() != ExactJsonValue::Kind::string)
            return std::unexpected(nested(nested(nimbra::json::wrongType(u""), qsizetype(i)), u"devicesByID"));
        auto device = SpaceDeviceRecord::fromJson(deviceElements[i + 1]);
        if (!device)
            return std::unexpected(nested(nested(device.error(), qsizetype(i + 1)), u"devicesByID"));
        state.devicesByID.insert_or_assign(SpaceDeviceID(deviceElements[i].stringValue()), std::move(*device));
    }
    const auto heads = exact::requiredArray(json, u"membershipHeads");
    if (!heads)
        return std::unexpected(heads.error());
    for (const ExactJsonValue& head : (*heads)->elements()) {
        if (head.kind() != ExactJsonValue::Kind::string)
            return std::unexpected(nimbra::json::wrongType(u"membershipHeads"));
        state.membershipHeads.emplace_back(head.stringValue());
    }
    const auto sequences = exact::requiredArray(json, u"authorSequencesByDeviceID");
    if (!sequences)
        return std::unexpected(sequences.error());
    const auto& sequenceElements = (*sequences)->elements();
    if (sequenceElements.size() % 2 != 0)
        return std::unexpected(nimbra::json::invalidValue(u"authorSequencesByDeviceID"));
    for (size_t i = 0; i < sequenceElements.size(); i += 2) {
        const auto sequence = sequenceElements[i + 1].toUInt64();
        if (sequenceElements[i].kind() != ExactJsonValue::Kind::string || !sequence)
            return std::unexpected(nimbra::json::invalidValue(u"authorSequencesByDeviceID"));
        state.authorSequencesByDeviceID.insert_or_assign(SpaceDeviceID(sequenceElements[i].stringValue()), *sequence);
    }
    return state;
}

SpaceEncoded SpaceMembershipReplayResult::toJson(SpaceJsonForm form) const
{
    auto stateJson = state.toJson(form);
    if (!stateJson)
        return stateJson;
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("state"), std::move(*stateJson));
    json.insert(QStringLiteral("appliedOperationIDs"), idsJson(appliedOperationIDs));
    json.insert(QStringLiteral("duplicateOperationIDs"), idsJson(duplicateOperationIDs));
    return json;
}

} // namespace orlentis
