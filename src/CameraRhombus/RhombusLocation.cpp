#include "CameraRhombus/RhombusLocation.h"

namespace orlentis {

using namespace nimbra::json;

QJsonObject RhombusLocation::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("uuid"), uuid);
    putOptional(object, QStringLiteral("name"), name);
    putOptional(object, QStringLiteral("address1"), address1);
    putOptional(object, QStringLiteral("address2"), address2);
    putOptional(object, QStringLiteral("tz"), tz);
    return object;
}

Decoded<RhombusLocation> RhombusLocation::fromJson(const QJsonObject& object)
{
    auto uuid = requiredString(object, u"uuid");
    auto name = optionalString(object, u"name");
    auto address1 = optionalString(object, u"address1");
    auto address2 = optionalString(object, u"address2");
    auto tz = optionalString(object, u"tz");
    for (const auto* failed : {&name, &address1, &address2, &tz}) {
        if (!*failed)
            return std::unexpected(failed->error());
    }
    if (!uuid)
        return std::unexpected(uuid.error());
    return RhombusLocation{*uuid, *name, *address1, *address2, *tz};
}

} // namespace orlentis
