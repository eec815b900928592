#include "Models/AttachedCameraReference.h"

#include "NimbraCore/JsonFieldReader.h"

#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"

namespace orlentis {

bool AttachedCameraReference::isValid() const
{
    return !nimbra::isBlankText(hostDeviceID) && !nimbra::isBlankText(captureDeviceID);
}

bool AttachedCameraReference::belongsTo(const QString& deviceID) const
{
    return isValid() && nimbra::canonicallyEqual(hostDeviceID, deviceID);
}

QString AttachedCameraReference::displayName() const
{
    return cameraName + QStringLiteral(" on ")
           + (hostDeviceName.isEmpty() ? QStringLiteral("another device") : hostDeviceName);
}

QString AttachedCameraReference::endpointString() const
{
    nimbra::UrlComponents components;
    components.scheme = QStringLiteral("orlentis-attached");
    if (!components.setHost(QStringLiteral("camera")))
        return {};
    components.setPath(QStringLiteral("/v1"));
    components.setQueryItems(QList<nimbra::UrlComponents::QueryItem>{{QStringLiteral("host"), hostDeviceID},
                                                                      {QStringLiteral("camera"), captureDeviceID}});
    return components.toString();
}

QJsonObject AttachedCameraReference::toJson() const
{
    QJsonObject object{{QStringLiteral("hostDeviceID"), hostDeviceID},
                       {QStringLiteral("hostDeviceName"), hostDeviceName},
                       {QStringLiteral("captureDeviceID"), captureDeviceID},
                       {QStringLiteral("cameraName"), cameraName},
                       {QStringLiteral("audioEnabled"), audioEnabled}};
    if (format)
        object.insert(QStringLiteral("format"), format->toJson());
    return object;
}

nimbra::json::Decoded<AttachedCameraReference> AttachedCameraReference::fromJson(const QJsonObject& object)
{
    AttachedCameraReference reference;
    nimbra::json::FieldReader reader(object);
    reader.required(u"hostDeviceID", reference.hostDeviceID);
    reader.defaulted(u"hostDeviceName", reference.hostDeviceName);
    reader.required(u"captureDeviceID", reference.captureDeviceID);
    reader.defaulted(u"cameraName", reference.cameraName);
    reader.optional(u"format", reference.format);
    reader.defaulted(u"audioEnabled", reference.audioEnabled);
    return reader.finish(reference);
}

} // namespace orlentis
