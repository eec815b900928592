#include "SpaceMembership/SpaceDigest.h"

#include <QCryptographicHash>

namespace orlentis::SpaceDigest {

using nimbra::json::ExactJsonValue;

QString sha256Hex(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray canonicalJSON(const ExactJsonValue& value)
{
    return value.write({.escapeSlashes = false});
}

std::expected<ExactJsonValue, SpaceEncodingError> date(nimbra::Date date, SpaceJsonForm form, QStringView path)
{
    const double value = form == SpaceJsonForm::canonical ? date.secondsSince1970() * 1000.0 : date.secondsSinceReferenceDate();
    auto number = ExactJsonValue::number(value);
    if (!number)
        return std::unexpected(SpaceEncodingError{path.toString()});
    return std::move(*number);
}

nimbra::json::Decoded<nimbra::Date> requiredDate(const ExactJsonValue& object, QStringView key)
{
    const auto seconds = nimbra::json::exact::requiredDouble(object, key);
    if (!seconds)
        return std::unexpected(seconds.error());
    return nimbra::Date::fromSecondsSinceReferenceDate(*seconds);
}

nimbra::json::Decoded<std::optional<nimbra::Date>> optionalDate(const ExactJsonValue& object, QStringView key)
{
    const auto seconds = nimbra::json::exact::optionalDouble(object, key);
    if (!seconds)
        return std::unexpected(seconds.error());
    if (!*seconds)
        return std::optional<nimbra::Date>();
    return nimbra::Date::fromSecondsSinceReferenceDate(**seconds);
}

} // namespace orlentis::SpaceDigest
