#include "NimbraCore/DeviceDescription.h"

#include "NimbraCore/JsonFieldReader.h"

#include <QTextBoundaryFinder>

namespace nimbra {

QString DeviceDescription::shortID() const
{
    constexpr int kLength = 8;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, id);
    for (int count = 0; count < kLength; ++count) {
        if (finder.toNextBoundary() < 0)
            return id;
    }
    return id.left(finder.position());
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
