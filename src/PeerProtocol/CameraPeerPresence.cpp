#include "PeerProtocol/CameraPeerPresence.h"

#include "PeerProtocol/CameraPeerProtocolVersion.h"

#include <array>

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

namespace {

constexpr std::array<std::pair<CameraPeerPresenceState, const char16_t*>, 5> kStates = {{
    {CameraPeerPresenceState::joining, u"joining"},
    {CameraPeerPresenceState::online, u"online"},
    {CameraPeerPresenceState::away, u"away"},
    {CameraPeerPresenceState::degraded, u"degraded"},
    {CameraPeerPresenceState::offline, u"offline"},
}};

} // namespace

QString cameraPeerPresenceStateText(CameraPeerPresenceState state)
{
    for (const auto& [entry, text] : kStates) {
        if (entry == state)
            return QString::fromUtf16(text);
    }
    return {};
}

std::optional<CameraPeerPresenceState> cameraPeerPresenceStateFromText(QStringView text)
{
    for (const auto& [entry, name] : kStates) {
        if (text == QStringView(name))
            return entry;
    }
    return std::nullopt;
}

CameraPeerEncoded CameraPeerPresence::toJson() const
{
    auto observed = CameraPeerJson::date(observedAt);
    if (!observed)
        return observed;
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("peer"), peer.toJson());
    json.insert(QStringLiteral("state"), ExactJsonValue::string(cameraPeerPresenceStateText(state)));
    if (statusMessage)
        json.insert(QStringLiteral("statusMessage"), ExactJsonValue::string(*statusMessage));
    json.insert(QStringLiteral("transportState"), ExactJsonValue::string(cameraPeerTransportStateText(transportState)));
    ExactJsonValue streams = ExactJsonValue::array();
    for (const CameraPeerStreamID& stream : activeStreams)
        streams.append(stream.toJson());
    json.insert(QStringLiteral("activeStreams"), std::move(streams));
    json.insert(QStringLiteral("observedAt"), std::move(*observed));
    if (expiresAt) {
        auto expires = CameraPeerJson::date(*expiresAt);
        if (!expires)
            return expires;
        json.insert(QStringLiteral("expiresAt"), std::move(*expires));
    }
    return json;
}

CameraPeerDecoded<CameraPeerPresence> CameraPeerPresence::fromJson(const ExactJsonValue& json)
{
    CameraPeerPresence presence;
    auto peer = cameraPeerNested<CameraPeerDescriptor>(json, u"peer");
    if (!peer)
        return std::unexpected(peer.error());
    presence.peer = std::move(*peer);
    const auto state = CameraPeerJson::requiredEnum<CameraPeerPresenceState>(json, u"state", cameraPeerPresenceStateFromText);
    if (!state)
        return std::unexpected(state.error());
    presence.state = *state;
    const auto status = exact::optionalString(json, u"statusMessage");
    if (!status)
        return std::unexpected(status.error());
    presence.statusMessage = *status;
    const auto transport = CameraPeerJson::requiredEnum<CameraPeerTransportState>(json, u"transportState", cameraPeerTransportStateFromText);
    if (!transport)
        return std::unexpected(transport.error());
    presence.transportState = *transport;
    const auto streams = exact::requiredArray(json, u"activeStreams");
    if (!streams)
        return std::unexpected(streams.error());
    for (const ExactJsonValue& element : (*streams)->elements()) {
        auto stream = CameraPeerStreamID::fromJson(element);
        if (!stream) {
            if (auto* error = std::get_if<nimbra::json::DecodeError>(&stream.error()))
                return std::unexpected(nimbra::json::nested(*error, u"activeStreams"));
            return std::unexpected(stream.error());
        }
        presence.activeStreams.push_back(std::move(*stream));
    }
    const auto observed = CameraPeerJson::requiredDate(json, u"observedAt");
    if (!observed)
        return std::unexpected(observed.error());
    presence.observedAt = *observed;
    const auto expires = CameraPeerJson::optionalDate(json, u"expiresAt");
    if (!expires)
        return std::unexpected(expires.error());
    presence.expiresAt = *expires;
    return presence;
}

CameraPeerEncoded CameraPeerPresenceEnvelope::toJson() const
{
    auto presenceJson = presence.toJson();
    if (!presenceJson)
        return presenceJson;
    auto created = CameraPeerJson::date(createdAt);
    if (!created)
        return created;
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("id"), CameraPeerJson::uuid(id));
    json.insert(QStringLiteral("sequenceNumber"), ExactJsonValue::unsignedInteger(sequenceNumber));
    json.insert(QStringLiteral("presence"), std::move(*presenceJson));
    json.insert(QStringLiteral("createdAt"), std::move(*created));
    return json;
}

CameraPeerDecoded<CameraPeerPresenceEnvelope> CameraPeerPresenceEnvelope::fromJson(const ExactJsonValue& json)
{
    CameraPeerPresenceEnvelope envelope;
    const auto id = CameraPeerJson::requiredUuid(json, u"id");
    if (!id)
        return std::unexpected(id.error());
    envelope.id = *id;
    const auto sequence = exact::requiredUInt64(json, u"sequenceNumber");
    if (!sequence)
        return std::unexpected(sequence.error());
    envelope.sequenceNumber = *sequence;
    auto presence = cameraPeerNested<CameraPeerPresence>(json, u"presence");
    if (!presence)
        return std::unexpected(presence.error());
    envelope.presence = std::move(*presence);
    const auto created = CameraPeerJson::requiredDate(json, u"createdAt");
    if (!created)
        return std::unexpected(created.error());
    envelope.createdAt = *created;
    return envelope;
}

} // namespace orlentis
