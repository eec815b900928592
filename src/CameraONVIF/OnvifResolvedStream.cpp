#include "CameraONVIF/OnvifResolvedStream.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

QJsonObject OnvifResolvedStream::toJson() const
{
    return QJsonObject{{QStringLiteral("streamURL"), streamURL},
                       {QStringLiteral("profileToken"), profileToken},
                       {QStringLiteral("mediaURL"), mediaURL}};
}

nimbra::json::Decoded<OnvifResolvedStream> OnvifResolvedStream::fromJson(const QJsonObject& object)
{
    OnvifResolvedStream stream;
    nimbra::json::FieldReader reader(object);
    reader.required(u"streamURL", stream.streamURL);
    reader.required(u"profileToken", stream.profileToken);
    reader.required(u"mediaURL", stream.mediaURL);
    if (!reader.ok())
        return std::unexpected(*reader.error());
    return stream;
}

} // namespace orlentis
