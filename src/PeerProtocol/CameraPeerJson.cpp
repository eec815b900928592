#include "PeerProtocol/CameraPeerJson.h"

#include "NimbraCore/UuidText.h"

namespace orlentis::CameraPeerJson {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

CameraPeerEncoded date(CameraPeerDate date)
{
    auto number = ExactJsonValue::number(date.millisecondsSince1970);
    if (!number)
        return std::unexpected(QStringLiteral("The date is not a finite number."));
    return std::move(*number);
}

nimbra::json::Decoded<CameraPeerDate> requiredDate(const ExactJsonValue& object, QStringView key)
{
    const auto value = exact::requiredDouble(object, key);
    if (!value)
        return std::unexpected(value.error());
    return CameraPeerDate{*value};
}

nimbra::json::Decoded<std::optional<CameraPeerDate>> optionalDate(const ExactJsonValue& object, QStringView key)
{
    const auto value = exact::optionalDouble(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!*value)
        return std::optional<CameraPeerDate>();
    return CameraPeerDate{**value};
}

ExactJsonValue uuid(const QUuid& uuid)
{
    return ExactJsonValue::string(nimbra::uuidText(uuid));
}

nimbra::json::Decoded<QUuid> requiredUuid(const ExactJsonValue& object, QStringView key)
{
    const auto text = exact::requiredString(object, key);
    if (!text)
        return std::unexpected(text.error());
    const auto parsed = nimbra::parseUuid(*text);
    if (!parsed)
        return std::unexpected(nimbra::json::invalidValue(key));
    return *parsed;
}

nimbra::json::Decoded<std::optional<QUuid>> optionalUuid(const ExactJsonValue& object, QStringView key)
{
    const auto text = exact::optionalString(object, key);
    if (!text)
        return std::unexpected(text.error());
    if (!*text)
        return std::optional<QUuid>();
    const auto parsed = nimbra::parseUuid(**text);
    if (!parsed)
        return std::unexpected(nimbra::json::invalidValue(key));
    return std::optional<QUuid>(*parsed);
}

ExactJsonValue bytes(const QByteArray& bytes)
{
    return ExactJsonValue::string(QString::fromLatin1(bytes.toBase64()));
}

nimbra::json::Decoded<std::optional<QByteArray>> optionalBytes(const ExactJsonValue& object, QStringView key)
{
    if (!object.member(key))
        return std::optional<QByteArray>();
    auto bytes = exact::requiredBase64(object, key);
    if (!bytes)
        return std::unexpected(bytes.error());
    return std::optional<QByteArray>(std::move(*bytes));
}

CameraPeerEncoded number(double value, QStringView key)
{
    auto json = ExactJsonValue::number(value);
    if (!json)
        return std::unexpected(key.toString() + QStringLiteral(" is not a finite number."));
    return std::move(*json);
}

nimbra::json::Decoded<std::optional<CameraPeerFailure>> optionalFailure(const ExactJsonValue& object, QStringView key)
{
    const auto json = exact::optionalObject(object, key);
    if (!json)
        return std::unexpected(json.error());
    if (!*json)
        return std::optional<CameraPeerFailure>();
    auto failure = CameraPeerFailure::fromJson(**json);
    if (!failure)
        return std::unexpected(nimbra::json::nested(failure.error(), key));
    return std::optional<CameraPeerFailure>(std::move(*failure));
}

} // namespace orlentis::CameraPeerJson
