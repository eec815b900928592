#include "CameraRhombus/RhombusRawStream.h"

namespace orlentis {

using namespace nimbra::json;

std::optional<QUrl> RhombusRawStream::url(RhombusStreamQuality quality) const
{
    const std::optional<QString>& text = quality == RhombusStreamQuality::high ? lanVideoUrl : lanVideoLowResUrl;
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))
        return std::nullopt;
    return url;
}

QJsonObject RhombusRawStream::toJson() const
{
    QJsonObject object;
    putOptional(object, QStringLiteral("deviceUuid"), deviceUuid);
    putOptional(object, QStringLiteral("name"), name);
    putOptional(object, QStringLiteral("lanVideoUrl"), lanVideoUrl);
    putOptional(object, QStringLiteral("lanVideoLowResUrl"), lanVideoLowResUrl);
    putOptional(object, QStringLiteral("videoPath"), videoPath);
    putOptional(object, QStringLiteral("videoLowResPath"), videoLowResPath);
    putOptional(object, QStringLiteral("customPathPart"), customPathPart);
    putOptional(object, QStringLiteral("createdBy"), createdBy);
    putOptional(object, QStringLiteral("createdAtMs"), createdAtMs);
    return object;
}

Decoded<RhombusRawStream> RhombusRawStream::fromJson(const QJsonObject& object)
{
    RhombusRawStream stream;
#define ORLENTIS_READ(field, reader)                                                                               \
    {                                                                                                              \
        auto value = reader(object, u"" #field);                                                                   \
        if (!value)                                                                                                \
            return std::unexpected(value.error());                                                                 \
        stream.field = std::move(*value);                                                                          \
    }
    ORLENTIS_READ(deviceUuid, optionalString)
    ORLENTIS_READ(name, optionalString)
    ORLENTIS_READ(lanVideoUrl, optionalString)
    ORLENTIS_READ(lanVideoLowResUrl, optionalString)
    ORLENTIS_READ(videoPath, optionalString)
    ORLENTIS_READ(videoLowResPath, optionalString)
    ORLENTIS_READ(customPathPart, optionalString)
    ORLENTIS_READ(createdBy, optionalString)
    ORLENTIS_READ(createdAtMs, optionalDouble)
#undef ORLENTIS_READ
    return stream;
}

} // namespace orlentis
