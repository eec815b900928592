#include "Models/AttachedCameraFormat.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

QString AttachedCameraFormat::id() const
{
    return QString::number(width) + u'x' + QString::number(height) + u'@' + QString::number(frameRate);
}

QString AttachedCameraFormat::title() const
{
    return QString::number(width) + QStringLiteral(" \u00D7 ") + QString::number(height) + QStringLiteral(", ")
           + QString::number(frameRate) + QStringLiteral(" fps");
}

QJsonObject AttachedCameraFormat::toJson() const
{
    return QJsonObject{{QStringLiteral("width"), qint64(width)},
                       {QStringLiteral("height"), qint64(height)},
                       {QStringLiteral("frameRate"), qint64(frameRate)}};
}

nimbra::json::Decoded<AttachedCameraFormat> AttachedCameraFormat::fromJson(const QJsonObject& object)
{
    AttachedCameraFormat format;
    nimbra::json::FieldReader reader(object);
    reader.required(u"width", format.width);
    reader.required(u"height", format.height);
    reader.required(u"frameRate", format.frameRate);
    return reader.finish(format);
}

} // namespace orlentis
