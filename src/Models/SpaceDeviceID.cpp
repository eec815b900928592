#include "Models/SpaceDeviceID.h"

#include "NimbraCore/UnicodeText.h"

namespace orlentis {

SpaceDeviceID::SpaceDeviceID(QStringView text)
    : rawValue(nimbra::trimmedText(text))
{
}

nimbra::json::Decoded<SpaceDeviceID> SpaceDeviceID::fromJson(const QJsonValue& json)
{
    if (!json.isString())
        return std::unexpected(nimbra::json::wrongType(u""));
    return SpaceDeviceID(json.toString());
}

} // namespace orlentis
