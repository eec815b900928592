#include "Models/CameraIdentifier.h"

#include "NimbraCore/UuidText.h"

namespace orlentis {

std::optional<CameraIdentifier> CameraIdentifier::fromString(QStringView text)
{
    const auto uuid = nimbra::parseUuid(text);
    if (!uuid)
        return std::nullopt;
    return CameraIdentifier{*uuid};
}

CameraIdentifier CameraIdentifier::fromLiteral(QStringView text)
{
    return fromString(text).value_or(random());
}

QString CameraIdentifier::rawValue() const
{
    return nimbra::uuidText(id);
}

QJsonValue CameraIdentifier::toJson() const
{
    return rawValue();
}

nimbra::json::Decoded<CameraIdentifier> CameraIdentifier::fromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::unexpected(nimbra::json::wrongType(u""));
    const auto identifier = fromString(value.toString());
    if (!identifier)
        return std::unexpected(nimbra::json::invalidValue(u""));
    return *identifier;
}

} // namespace orlentis
