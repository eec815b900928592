#include "PeerProtocol/CameraPeerConfigSync.h"

#include <array>

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

namespace {

constexpr std::array<std::pair<CameraPeerConfigSyncOperation, const char16_t*>, 5> kOperations = {{
    {CameraPeerConfigSyncOperation::requestSnapshot, u"requestSnapshot"},
    {CameraPeerConfigSyncOperation::snapshot, u"snapshot"},
    {CameraPeerConfigSyncOperation::patch, u"patch"},
    {CameraPeerConfigSyncOperation::acknowledgement, u"acknowledgement"},
    {CameraPeerConfigSyncOperation::rejection, u"rejection"},
}};

} // namespace

QString cameraPeerConfigSyncOperationText(CameraPeerConfigSyncOperation operation)
{
    return CameraPeerJson::textOf(kOperations, operation);
}

std::optional<CameraPeerConfigSyncOperation> cameraPeerConfigSyncOperationFromText(QStringView text)
{
    return CameraPeerJson::valueOf<CameraPeerConfigSyncOperation>(kOperations, text);
}

std::expected<CameraPeerConfigSyncEnvelope, CameraPeerFailure> CameraPeerConfigSyncEnvelope::make(CameraPeerConfigSyncEnvelope fields,
                                                                                                   const CameraPeerMessageSizeLimits& limits)
{
    if (auto checked = fields.validate(limits); !checked)
        return std::unexpected(checked.error());
    return fields;
}

CameraPeerChecked CameraPeerConfigSyncEnvelope::validate(const CameraPeerMessageSizeLimits& limits) const
{
    return limits.validatePayloadSize(payload.size());
}

CameraPeerEncoded CameraPeerConfigSyncEnvelope::toJson() const
{
    CameraPeerJson::FieldWriter json;
    json.put(QStringLiteral("id"), CameraPeerJson::uuid(id));
    json.put(QStringLiteral("operation"), ExactJsonValue::string(cameraPeerConfigSyncOperationText(operation)));
    json.put(QStringLiteral("originPeerID"), ExactJsonValue::string(originPeerID));
    if (targetPeerID)
        json.put(QStringLiteral("targetPeerID"), ExactJsonValue::string(*targetPeerID));
    json.put(QStringLiteral("revision"), ExactJsonValue::string(revision));
    json.put(QStringLiteral("schemaVersion"), ExactJsonValue::string(schemaVersion));
    json.put(QStringLiteral("payloadContentType"), ExactJsonValue::string(payloadContentType));
    json.put(QStringLiteral("payload"), CameraPeerJson::bytes(payload));
    if (checksum)
        json.put(QStringLiteral("checksum"), ExactJsonValue::string(*checksum));
    json.put(QStringLiteral("createdAt"), CameraPeerJson::date(createdAt));
    return std::move(json).result();
}

CameraPeerDecoded<CameraPeerConfigSyncEnvelope> CameraPeerConfigSyncEnvelope::fromJson(const ExactJsonValue& json)
{
    CameraPeerConfigSyncEnvelope message;
    CameraPeerJson::FieldReader read;
    if (!read.take(CameraPeerJson::requiredUuid(json, u"id"), message.id)
        || !read.take(CameraPeerJson::requiredEnum<CameraPeerConfigSyncOperation>(json, u"operation", cameraPeerConfigSyncOperationFromText),
                      message.operation)
        || !read.take(exact::requiredString(json, u"originPeerID"), message.originPeerID)
        || !read.take(exact::optionalString(json, u"targetPeerID"), message.targetPeerID)
        || !read.take(exact::requiredString(json, u"revision"), message.revision)
        || !read.take(exact::requiredString(json, u"schemaVersion"), message.schemaVersion)
        || !read.take(exact::requiredString(json, u"payloadContentType"), message.payloadContentType)
        || !read.take(exact::requiredBase64(json, u"payload"), message.payload)
        || !read.take(exact::optionalString(json, u"checksum"), message.checksum)
        || !read.take(CameraPeerJson::requiredDate(json, u"createdAt"), message.createdAt))
        return read.failure();
    if (auto checked = message.validate(); !checked)
        return std::unexpected(checked.error());
    return message;
}

} // namespace orlentis
