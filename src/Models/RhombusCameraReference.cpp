#include "Models/RhombusCameraReference.h"

#include "NimbraCore/JsonFieldReader.h"

#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"
#include "NimbraCore/UuidText.h"

namespace orlentis {

namespace {

void clean(std::optional<QString>& text)
{
    if (text)
        text = nimbra::nonBlankTrimmed(*text);
}

} // namespace

QString rawValue(RhombusStreamQuality quality)
{
    return quality == RhombusStreamQuality::low ? QStringLiteral("low") : QStringLiteral("high");
}

QString title(RhombusStreamQuality quality)
{
    return quality == RhombusStreamQuality::low ? QStringLiteral("Low quality") : QStringLiteral("High quality");
}

std::optional<RhombusStreamQuality> rhombusStreamQualityFromRawValue(QStringView text)
{
    for (const RhombusStreamQuality quality : kAllRhombusStreamQualities) {
        if (text == rawValue(quality))
            return quality;
    }
    return std::nullopt;
}

RhombusCameraReference RhombusCameraReference::make(RhombusCameraReference reference)
{
    clean(reference.orgUUID);
    reference.cameraUUID = nimbra::trimmedText(reference.cameraUUID);
    reference.cameraName = nimbra::nonBlankTrimmed(reference.cameraName).value_or(kDefaultCameraName);
    for (std::optional<QString>* text : {&reference.serialNumber, &reference.macAddress, &reference.model,
                                         &reference.lanAddress, &reference.locationUUID, &reference.locationName,
                                         &reference.streamURL})
        clean(*text);
    return reference;
}

QString RhombusCameraReference::endpointString() const
{
    const QString organization = nimbra::uuidText(organizationID).toLower();
    nimbra::UrlComponents components;
    components.scheme = QStringLiteral("rhombus");
    if (!components.setHost(organization))
        return QStringLiteral("rhombus://") + organization + u'/' + cameraUUID;
    components.setPath(u'/' + cameraUUID);
    components.setQueryItems(QList<nimbra::UrlComponents::QueryItem>{{QStringLiteral("quality"), rawValue(quality)}});
    return components.toString();
}

std::optional<QString> RhombusCameraReference::modelName() const
{
    if (!model)
        return std::nullopt;
    QString name = *model;
    if (name.startsWith(QStringLiteral("CAMERA_")))
        name.remove(0, 7);
    return name.replace(u'_', u' ');
}

bool RhombusCameraReference::matches(const RhombusCameraReference& other) const
{
    const bool sameOrganization =
        organizationID == other.organizationID
        || (orgUUID && other.orgUUID && nimbra::canonicallyEqual(*orgUUID, *other.orgUUID));
    if (sameOrganization && nimbra::canonicallyEqual(cameraUUID, other.cameraUUID))
        return true;
    return serialNumber && other.serialNumber
           && nimbra::canonicallyEqual(nimbra::lowercasedText(*serialNumber), nimbra::lowercasedText(*other.serialNumber));
}

QJsonObject RhombusCameraReference::toJson() const
{
    using nimbra::json::putOptional;
    QJsonObject object{{QStringLiteral("organizationID"), nimbra::json::uuidValue(organizationID)},
                       {QStringLiteral("cameraUUID"), cameraUUID},
                       {QStringLiteral("cameraName"), cameraName},
                       {QStringLiteral("quality"), rawValue(quality)}};
    putOptional(object, QStringLiteral("orgUUID"), orgUUID);
    putOptional(object, QStringLiteral("serialNumber"), serialNumber);
    putOptional(object, QStringLiteral("macAddress"), macAddress);
    putOptional(object, QStringLiteral("model"), model);
    putOptional(object, QStringLiteral("lanAddress"), lanAddress);
    putOptional(object, QStringLiteral("locationUUID"), locationUUID);
    putOptional(object, QStringLiteral("locationName"), locationName);
    putOptional(object, QStringLiteral("streamURL"), streamURL);
    if (videoWidth)
        object.insert(QStringLiteral("videoWidth"), qint64(*videoWidth));
    if (videoHeight)
        object.insert(QStringLiteral("videoHeight"), qint64(*videoHeight));
    return object;
}

nimbra::json::Decoded<RhombusCameraReference> RhombusCameraReference::fromJson(const QJsonObject& object)
{
    RhombusCameraReference reference;
    nimbra::json::FieldReader reader(object);
    reader.required(u"organizationID", reference.organizationID);
    reader.optional(u"orgUUID", reference.orgUUID);
    reader.required(u"cameraUUID", reference.cameraUUID);
    reader.defaulted(u"cameraName", reference.cameraName);
    reader.optional(u"serialNumber", reference.serialNumber);
    reader.optional(u"macAddress", reference.macAddress);
    reader.optional(u"model", reference.model);
    reader.optional(u"lanAddress", reference.lanAddress);
    reader.optional(u"locationUUID", reference.locationUUID);
    reader.optional(u"locationName", reference.locationName);
    reader.defaulted(u"quality", reference.quality, rhombusStreamQualityFromRawValue);
    reader.optional(u"streamURL", reference.streamURL);
    reader.optional(u"videoWidth", reference.videoWidth);
    reader.optional(u"videoHeight", reference.videoHeight);
    return reader.finish(make(reference));
}

} // namespace orlentis
