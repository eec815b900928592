#include "Models/UniFiProtectCameraReference.h"

#include "Models/IdentifierText.h"
#include "NimbraCore/JsonFieldReader.h"

#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"
#include "NimbraCore/UuidText.h"

namespace orlentis {

namespace {

std::optional<QString> trimmedOrAbsent(const std::optional<QString>& text)
{
    return text ? nimbra::nonBlankTrimmed(*text) : std::nullopt;
}

} // namespace

UniFiProtectCameraReference UniFiProtectCameraReference::make(
    const QUuid& systemID, const std::optional<UniFiProtectSystemIdentity>& systemIdentity, const QString& cameraID,
    const std::optional<QString>& cameraMAC, const QString& cameraName, const std::optional<QString>& cameraHost,
    std::optional<std::int64_t> channelID, const std::optional<QString>& channelName,
    const std::optional<QString>& rtspAlias, const std::optional<QString>& streamURL,
    std::optional<std::int64_t> videoWidth, std::optional<std::int64_t> videoHeight)
{
    UniFiProtectCameraReference reference;
    reference.systemID = systemID;
    if (systemIdentity && !systemIdentity->isEmpty())
        reference.systemIdentity = systemIdentity;
    reference.cameraID = cameraID;
    reference.cameraMAC = trimmedOrAbsent(cameraMAC);
    reference.cameraName = nimbra::nonBlankTrimmed(cameraName).value_or(QStringLiteral("UniFi Protect Camera"));
    reference.cameraHost = trimmedOrAbsent(cameraHost);
    reference.channelID = channelID;
    reference.channelName = trimmedOrAbsent(channelName);
    reference.rtspAlias = trimmedOrAbsent(rtspAlias);
    reference.streamURL = trimmedOrAbsent(streamURL);
    reference.videoWidth = videoWidth;
    reference.videoHeight = videoHeight;
    return reference;
}

QString UniFiProtectCameraReference::endpointString() const
{
    const QString system = nimbra::uuidText(systemID).toLower();
    nimbra::UrlComponents components;
    components.scheme = QStringLiteral("unifi-protect");
    if (!components.setHost(system))
        return QStringLiteral("unifi-protect://") + system + u'/' + cameraID;
    components.setPath(u'/' + cameraID);
    if (channelID)
        components.setQueryItems(QList<nimbra::UrlComponents::QueryItem>{{QStringLiteral("channel"), QString::number(*channelID)}});
    return components.toString();
}

bool UniFiProtectCameraReference::hasUsableRTSPReference() const
{
    return UniFiProtectSystemIdentity::isUsable(rtspAlias) || streamURL.has_value();
}

bool UniFiProtectCameraReference::matches(const UniFiProtectCameraReference& other) const
{
    if (systemID == other.systemID && nimbra::canonicallyEqual(cameraID, other.cameraID))
        return true;
    if (systemID != other.systemID && !(systemIdentity && systemIdentity->matches(other.systemIdentity)))
        return false;
    const auto& placeholders = UniFiProtectSystemIdentity::placeholders();
    const auto mine = usableIdentifierKey(cameraMAC, placeholders);
    const auto theirs = usableIdentifierKey(other.cameraMAC, placeholders);
    return mine && theirs && *mine == *theirs;
}

QJsonObject UniFiProtectCameraReference::toJson() const
{
    using nimbra::json::putOptional;
    QJsonObject object{{QStringLiteral("systemID"), nimbra::json::uuidValue(systemID)},
                       {QStringLiteral("cameraID"), cameraID},
                       {QStringLiteral("cameraName"), cameraName}};
    if (systemIdentity)
        object.insert(QStringLiteral("systemIdentity"), systemIdentity->toJson());
    putOptional(object, QStringLiteral("cameraMAC"), cameraMAC);
    putOptional(object, QStringLiteral("cameraHost"), cameraHost);
    if (channelID)
        object.insert(QStringLiteral("channelID"), qint64(*channelID));
    putOptional(object, QStringLiteral("channelName"), channelName);
    putOptional(object, QStringLiteral("rtspAlias"), rtspAlias);
    putOptional(object, QStringLiteral("streamURL"), streamURL);
    if (videoWidth)
        object.insert(QStringLiteral("videoWidth"), qint64(*videoWidth));
    if (videoHeight)
        object.insert(QStringLiteral("videoHeight"), qint64(*videoHeight));
    return object;
}

nimbra::json::Decoded<UniFiProtectCameraReference> UniFiProtectCameraReference::fromJson(const QJsonObject& object)
{
    UniFiProtectCameraReference reference;
    nimbra::json::FieldReader reader(object);
    reader.required(u"systemID", reference.systemID);
    reader.optional(u"systemIdentity", reference.systemIdentity);
    reader.required(u"cameraID", reference.cameraID);
    reader.optional(u"cameraMAC", reference.cameraMAC);
    reader.required(u"cameraName", reference.cameraName);
    reader.optional(u"cameraHost", reference.cameraHost);
    reader.optional(u"channelID", reference.channelID);
    reader.optional(u"channelName", reference.channelName);
    reader.optional(u"rtspAlias", reference.rtspAlias);
    reader.optional(u"streamURL", reference.streamURL);
    reader.optional(u"videoWidth", reference.videoWidth);
    reader.optional(u"videoHeight", reference.videoHeight);
    return reader.finish(reference);
}

} // namespace orlentis
