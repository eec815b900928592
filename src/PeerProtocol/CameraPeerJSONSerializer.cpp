#include "PeerProtocol/CameraPeerJSONSerializer.h"

#include "NimbraCore/Date.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;

CameraPeerFailure CameraPeerMessageSerializer::encodingFailure(QStringView typeName, const QString& reason)
{
    return {CameraPeerErrorCode::serializationFailed,
            QStringLiteral("Failed to encode ") + typeName.toString() + QStringLiteral(": ") + reason,
            std::nullopt,
            std::nullopt,
            {{QStringLiteral("type"), typeName.toString()}}};
}

CameraPeerFailure CameraPeerMessageSerializer::decodingFailure(QStringView typeName, const QString& reason)
{
    return {CameraPeerErrorCode::serializationFailed,
            QStringLiteral("Failed to decode ") + typeName.toString() + QStringLiteral(": ") + reason,
            std::nullopt,
            std::nullopt,
            {{QStringLiteral("type"), typeName.toString()}}};
}

CameraPeerFailure CameraPeerMessageSerializer::decodingFailure(QStringView typeName, const CameraPeerDecodeError& error)
{
    if (const auto* failure = std::get_if<CameraPeerFailure>(&error))
        return *failure;
    return decodingFailure(typeName, std::get<nimbra::json::DecodeError>(error).message());
}

QByteArray CameraPeerJSONSerializer::write(const ExactJsonValue& json)
{
    return json.write({.escapeSlashes = true});
}

std::expected<CameraPeerSerializedMessage, CameraPeerFailure> CameraPeerJSONSerializer::encodeJson(const ExactJsonValue& json) const
{
    const QByteArray bytes = write(json);
    return CameraPeerSerializedMessage::make(m_contentType, bytes,
                                             CameraPeerDate{nimbra::Date::now().secondsSince1970() * 1000.0}, m_limits);
}

std::expected<ExactJsonValue, CameraPeerFailure> CameraPeerJSONSerializer::decodeJson(const CameraPeerSerializedMessage& message,
                                                                                    QStringView typeName) const
{
    if (message.contentType != m_contentType)
        return std::unexpected(CameraPeerFailure{CameraPeerErrorCode::unsupportedContentType,
                                                 QStringLiteral("Unsupported content type ") + message.contentType,
                                                 QStringLiteral("contentType"),
                                                 std::nullopt,
                                                 {{QStringLiteral("expected"), m_contentType}, {QStringLiteral("actual"), message.contentType}}});
    if (auto checked = m_limits.validateEnvelopeSize(message.data.size()); !checked)
        return std::unexpected(checked.error());
    auto json = ExactJsonValue::read(message.data, {.maximumDepth = kMaximumDepth});
    if (!json)
        return std::unexpected(decodingFailure(typeName, json.error().message()));
    return std::move(*json);
}

ExactJsonValue CameraPeerJSONSerializer::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("contentType"), ExactJsonValue::string(m_contentType));
    json.insert(QStringLiteral("limits"), m_limits.toJson());
    return json;
}

CameraPeerDecoded<CameraPeerJSONSerializer> CameraPeerJSONSerializer::fromJson(const ExactJsonValue& json)
{
    const auto contentType = nimbra::json::exact::requiredString(json, u"contentType");
    if (!contentType)
        return std::unexpected(contentType.error());
    const auto limitsJson = nimbra::json::exact::requiredObject(json, u"limits");
    if (!limitsJson)
        return std::unexpected(limitsJson.error());
    auto limits = CameraPeerMessageSizeLimits::fromJson(**limitsJson);
    if (!limits) {
        if (auto* error = std::get_if<nimbra::json::DecodeError>(&limits.error()))
            return std::unexpected(nimbra::json::nested(*error, u"limits"));
        return std::unexpected(std::get<CameraPeerFailure>(limits.error()));
    }
    return CameraPeerJSONSerializer(*contentType, *limits);
}

} // namespace orlentis
