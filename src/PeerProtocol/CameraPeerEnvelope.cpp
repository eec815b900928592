#include "PeerProtocol/CameraPeerEnvelope.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

namespace {

constexpr std::array<std::pair<CameraPeerMessageKind, const char16_t*>, 11> kKinds = {{
    {CameraPeerMessageKind::handshakeRequest, u"handshakeRequest"},
    {CameraPeerMessageKind::handshakeResponse, u"handshakeResponse"},
    {CameraPeerMessageKind::authCredential, u"authCredential"},
    {CameraPeerMessageKind::authChallenge, u"authChallenge"},
    {CameraPeerMessageKind::configSync, u"configSync"},
    {CameraPeerMessageKind::presence, u"presence"},
    {CameraPeerMessageKind::mediaRequest, u"mediaRequest"},
    {CameraPeerMessageKind::mediaControl, u"mediaControl"},
    {CameraPeerMessageKind::mediaStatus, u"mediaStatus"},
    {CameraPeerMessageKind::mediaFrameMetadata, u"mediaFrameMetadata"},
    {CameraPeerMessageKind::failure, u"failure"},
}};

} // namespace

QString cameraPeerMessageKindText(CameraPeerMessageKind kind)
{
    for (const auto& [value, text] : kKinds) {
        if (value == kind)
            return QString::fromUtf16(text);
    }
    return {};
}

std::optional<CameraPeerMessageKind> cameraPeerMessageKindFromText(QStringView text)
{
    for (const auto& [value, name] : kKinds) {
        if (text == QStringView(name))
            return value;
    }
    return std::nullopt;
}

std::expected<CameraPeerEnvelope, CameraPeerFailure>
CameraPeerEnvelope::make(CameraPeerEnvelope fields, const CameraPeerMessageSizeLimits& limits,
                         const CameraPeerProtocolVersionRange& supportedVersions)
{
    if (auto checked = fields.validate(limits, supportedVersions); !checked)
        return std::unexpected(checked.error());
    return fields;
}

CameraPeerChecked CameraPeerEnvelope::validate(const CameraPeerMessageSizeLimits& limits,
                                               const CameraPeerProtocolVersionRange& supportedVersions) const
{
    if (auto checked = supportedVersions.validate(protocolVersion, QStringLiteral("protocolVersion")); !checked)
        return checked;
    return limits.validatePayloadSize(payload.size());
}

CameraPeerEncoded CameraPeerEnvelope::toJson() const
{
    auto date = CameraPeerJson::date(createdAt);
    if (!date)
        return date;
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("id"), CameraPeerJson::uuid(id));
    json.insert(QStringLiteral("kind"), ExactJsonValue::string(cameraPeerMessageKindText(kind)));
    json.insert(QStringLiteral("protocolVersion"), protocolVersion.toJson());
    json.insert(QStringLiteral("senderPeerID"), ExactJsonValue::string(senderPeerID));
    if (recipientPeerID)
        json.insert(QStringLiteral("recipientPeerID"), ExactJsonValue::string(*recipientPeerID));
    if (sessionID)
        json.insert(QStringLiteral("sessionID"), ExactJsonValue::string(*sessionID));
    if (correlationID)
        json.insert(QStringLiteral("correlationID"), CameraPeerJson::uuid(*correlationID));
    json.insert(QStringLiteral("payloadContentType"), ExactJsonValue::string(payloadContentType));
    json.insert(QStringLiteral("payload"), CameraPeerJson::bytes(payload));
    json.insert(QStringLiteral("createdAt"), std::move(*date));
    return json;
}

CameraPeerDecoded<CameraPeerEnvelope> CameraPeerEnvelope::fromJson(const ExactJsonValue& json)
{
    CameraPeerEnvelope envelope;
    const auto id = CameraPeerJson::requiredUuid(json, u"id");
    if (!id)
        return std::unexpected(id.error());
    envelope.id = *id;
    const auto kind = CameraPeerJson::requiredEnum<CameraPeerMessageKind>(json, u"kind", cameraPeerMessageKindFromText);
    if (!kind)
        return std::unexpected(kind.error());
    envelope.kind = *kind;
    auto version = cameraPeerNested<CameraPeerProtocolVersion>(json, u"protocolVersion");
    if (!version)
        return std::unexpected(version.error());
    envelope.protocolVersion = *version;
    const auto sender = exact::requiredString(json, u"senderPeerID");
    if (!sender)
        return std::unexpected(sender.error());
    envelope.senderPeerID = *sender;
    const auto recipient = exact::optionalString(json, u"recipientPeerID");
    if (!recipient)
        return std::unexpected(recipient.error());
    envelope.recipientPeerID = *recipient;
    const auto session = exact::optionalString(json, u"sessionID");
    if (!session)
        return std::unexpected(session.error());
    envelope.sessionID = *session;
    const auto correlation = CameraPeerJson::optionalUuid(json, u"correlationID");
    if (!correlation)
        return std::unexpected(correlation.error());
    envelope.correlationID = *correlation;
    const auto contentType = exact::requiredString(json, u"payloadContentType");
    if (!contentType)
        return std::unexpected(contentType.error());
    envelope.payloadContentType = *contentType;
    auto payload = exact::requiredBase64(json, u"payload");
    if (!payload)
        return std::unexpected(payload.error());
    envelope.payload = std::move(*payload);
    const auto createdAt = CameraPeerJson::requiredDate(json, u"createdAt");
    if (!createdAt)
        return std::unexpected(createdAt.error());
    envelope.createdAt = *createdAt;
    if (auto checked = envelope.validate(); !checked)
        return std::unexpected(checked.error());
    return envelope;
}

} // namespace orlentis
