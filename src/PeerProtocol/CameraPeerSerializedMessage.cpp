#include "PeerProtocol/CameraPeerSerializedMessage.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

std::expected<CameraPeerSerializedMessage, CameraPeerFailure>
CameraPeerSerializedMessage::make(QString contentType, QByteArray data, CameraPeerDate createdAt, const CameraPeerMessageSizeLimits& limits)
{
    if (auto checked = CameraPeerMessageSizeLimits::validateSize(data.size(), limits.maximumEnvelopeBytes, QStringLiteral("envelope")); !checked)
        return std::unexpected(checked.error());
    return CameraPeerSerializedMessage{std::move(contentType), std::move(data), createdAt};
}

CameraPeerEncoded CameraPeerSerializedMessage::toJson() const
{
    auto date = CameraPeerJson::date(createdAt);
    if (!date)
        return date;
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("contentType"), ExactJsonValue::string(contentType));
    json.insert(QStringLiteral("data"), CameraPeerJson::bytes(data));
    json.insert(QStringLiteral("createdAt"), std::move(*date));
    return json;
}

CameraPeerDecoded<CameraPeerSerializedMessage> CameraPeerSerializedMessage::fromJson(const ExactJsonValue& json)
{
    const auto contentType = exact::requiredString(json, u"contentType");
    if (!contentType)
        return std::unexpected(contentType.error());
    auto data = exact::requiredBase64(json, u"data");
    if (!data)
        return std::unexpected(data.error());
    const auto createdAt = CameraPeerJson::requiredDate(json, u"createdAt");
    if (!createdAt)
        return std::unexpected(createdAt.error());
    auto made = make(*contentType, std::move(*data), *createdAt);
    if (!made)
        return std::unexpected(made.error());
    return std::move(*made);
}

} // namespace orlentis
