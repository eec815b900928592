#include "Models/CameraVideoSize.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

double CameraVideoSize::aspectRatio() const
{
    if (width > 0 && height > 0)
        return double(width) / double(height);
    return 16.0 / 9.0;
}

QJsonObject CameraVideoSize::toJson() const
{
    return QJsonObject{{QStringLiteral("width"), qint64(width)}, {QStringLiteral("height"), qint64(height)}};
}

nimbra::json::Decoded<CameraVideoSize> CameraVideoSize::fromJson(const QJsonObject& object)
{
    CameraVideoSize size;
    nimbra::json::FieldReader reader(object);
    reader.required(u"width", size.width);
    reader.required(u"height", size.height);
    return reader.finish(size);
}

} // namespace orlentis
