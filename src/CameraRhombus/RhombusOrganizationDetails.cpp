#include "CameraRhombus/RhombusOrganizationDetails.h"

namespace orlentis {

using namespace nimbra::json;

QJsonObject RhombusOrganizationDetails::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("uuid"), uuid);
    putOptional(object, QStringLiteral("name"), name);
    putOptional(object, QStringLiteral("type"), type);
    putOptional(object, QStringLiteral("accountOwnerEmail"), accountOwnerEmail);
    return object;
}

Decoded<RhombusOrganizationDetails> RhombusOrganizationDetails::fromJson(const QJsonObject& object)
{
    auto uuid = requiredString(object, u"uuid");
    if (!uuid)
        return std::unexpected(uuid.error());
    auto name = optionalString(object, u"name");
    auto type = optionalString(object, u"type");
    auto email = optionalString(object, u"accountOwnerEmail");
    for (const auto* failed : {&name, &type, &email}) {
        if (!*failed)
            return std::unexpected(failed->error());
    }
    return RhombusOrganizationDetails{*uuid, *name, *type, *email};
}

} // namespace orlentis
