#include "Models/CameraDeviceIdentity.h"

#include "Models/IdentifierText.h"
#include "NimbraCore/JsonFieldReader.h"

#include "NimbraCore/UnicodeText.h"

namespace orlentis {

namespace {

const QStringList& placeholders()
{
    static const QStringList values{QStringLiteral("unknown"), QStringLiteral("none"), QStringLiteral("null"),
                                    QStringLiteral("n/a"),     QStringLiteral("na"),   QStringLiteral("0"),
                                    QStringLiteral("00000000")};
    return values;
}

std::optional<QString> cleaned(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return nimbra::nonBlankTrimmed(*text);
}

QStringList cleaned(const QStringList& scopes)
{
    QStringList result;
    for (const QString& scope : scopes) {
        if (auto text = nimbra::nonBlankTrimmed(scope))
            result.append(*text);
    }
    return result;
}

CameraDeviceIdentity cleaned(const CameraDeviceIdentity& identity)
{
    return {cleaned(identity.onvifEndpointReference), cleaned(identity.manufacturer), cleaned(identity.model),
            cleaned(identity.firmwareVersion),        cleaned(identity.serialNumber), cleaned(identity.hardwareID),
            cleaned(identity.discoveryScopes)};
}

} // namespace

CameraDeviceIdentity CameraDeviceIdentity::make(std::optional<QString> onvifEndpointReference,
                                                std::optional<QString> manufacturer, std::optional<QString> model,
                                                std::optional<QString> firmwareVersion,
                                                std::optional<QString> serialNumber, std::optional<QString> hardwareID,
                                                QStringList discoveryScopes)
{
    return cleaned(CameraDeviceIdentity{std::move(onvifEndpointReference), std::move(manufacturer), std::move(model),
                                        std::move(firmwareVersion), std::move(serialNumber), std::move(hardwareID),
                                        std::move(discoveryScopes)});
}

bool CameraDeviceIdentity::isEmpty() const
{
    return !onvifEndpointReference && !manufacturer && !model && !firmwareVersion && !serialNumber && !hardwareID
           && discoveryScopes.isEmpty();
}

bool CameraDeviceIdentity::hasOnvifEndpointReference() const
{
    return usableIdentifierKey(onvifEndpointReference, placeholders()).has_value();
}

bool CameraDeviceIdentity::hasStableIdentifier() const
{
    return hasOnvifEndpointReference() || usableIdentifierKey(serialNumber, placeholders()).has_value();
}

CameraDeviceIdentity CameraDeviceIdentity::merged(const std::optional<CameraDeviceIdentity>& other) const
{
    if (!other)
        return *this;
    const auto pick = [](const std::optional<QString>& mine, const std::optional<QString>& theirs) {
        return theirs ? theirs : mine;
    };
    QStringList scopes;
    QStringList seen;
    for (const QString& scope : discoveryScopes + other->discoveryScopes) {
        const QString key = identifierKey(scope);
        if (seen.contains(key))
            continue;
        seen.append(key);
        scopes.append(scope);
    }
    return make(pick(onvifEndpointReference, other->onvifEndpointReference), pick(manufacturer, other->manufacturer),
                pick(model, other->model), pick(firmwareVersion, other->firmwareVersion),
                pick(serialNumber, other->serialNumber), pick(hardwareID, other->hardwareID), scopes);
}

bool CameraDeviceIdentity::matches(const std::optional<CameraDeviceIdentity>& other) const
{
    if (!other)
        return false;
    const auto mineReference = usableIdentifierKey(onvifEndpointReference, placeholders());
    const auto theirReference = usableIdentifierKey(other->onvifEndpointReference, placeholders());
    if (mineReference && theirReference)
        return *mineReference == *theirReference;
    const auto mineSerial = usableIdentifierKey(serialNumber, placeholders());
    const auto theirSerial = usableIdentifierKey(other->serialNumber, placeholders());
    return mineSerial && theirSerial && *mineSerial == *theirSerial;
}

QJsonObject CameraDeviceIdentity::toJson() const
{
    QJsonObject object;
    nimbra::json::putOptional(object, QStringLiteral("onvifEndpointReference"), onvifEndpointReference);
    nimbra::json::putOptional(object, QStringLiteral("manufacturer"), manufacturer);
    nimbra::json::putOptional(object, QStringLiteral("model"), model);
    nimbra::json::putOptional(object, QStringLiteral("firmwareVersion"), firmwareVersion);
    nimbra::json::putOptional(object, QStringLiteral("serialNumber"), serialNumber);
    nimbra::json::putOptional(object, QStringLiteral("hardwareID"), hardwareID);
    object.insert(QStringLiteral("discoveryScopes"), QJsonArray::fromStringList(discoveryScopes));
    return object;
}

nimbra::json::Decoded<CameraDeviceIdentity> CameraDeviceIdentity::fromJson(const QJsonObject& object)
{
    CameraDeviceIdentity identity;
    nimbra::json::FieldReader reader(object);
    reader.optional(u"onvifEndpointReference", identity.onvifEndpointReference);
    reader.optional(u"manufacturer", identity.manufacturer);
    reader.optional(u"model", identity.model);
    reader.optional(u"firmwareVersion", identity.firmwareVersion);
    reader.optional(u"serialNumber", identity.serialNumber);
    reader.optional(u"hardwareID", identity.hardwareID);
    reader.defaulted(u"discoveryScopes", identity.discoveryScopes);
    return reader.finish(cleaned(identity));
}

} // namespace orlentis
