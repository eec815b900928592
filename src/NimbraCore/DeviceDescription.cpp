#include "NimbraCore/DeviceDescription.h"

#include "NimbraCore/JsonFieldReader.h"

#include "NimbraCore/UnicodeText.h"

namespace nimbra {

QString DeviceDescription::shortID() const
{
    constexpr int kLength = 8;
    return truncatedToGraphemes(id, kLength);
}

QJsonObject DeviceDescription::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("model"), model},
        {QStringLiteral("osVersion"), osVersion},
        {QStringLiteral("locale"), locale},
    };
}

json::Decoded<DeviceDescription> DeviceDescription::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    return read.finish(DeviceDescription{
        .id = read.requiredString(u"id"),
        .model = read.requiredString(u"model"),
        .osVersion = read.requiredString(u"osVersion"),
        .locale = read.requiredString(u"locale"),
    });
}

} // namespace nimbra
