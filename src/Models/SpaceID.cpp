#include "Models/SpaceID.h"

#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UuidText.h"

#include <QUuid>

namespace orlentis {

SpaceID::SpaceID(QStringView text)
    : rawValue(nimbra::lowercasedText(nimbra::trimmedText(text)))
{
}

SpaceID SpaceID::make()
{
    return SpaceID(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

bool SpaceID::isWellFormed() const
{
    return nimbra::parseUuid(rawValue).has_value() && rawValue == rawValue.toLower();
}

nimbra::json::Decoded<SpaceID> SpaceID::fromJson(const QJsonValue& json)
{
    if (!json.isString())
        return std::unexpected(nimbra::json::wrongType(u""));
    return SpaceID(json.toString());
}

} // namespace orlentis
