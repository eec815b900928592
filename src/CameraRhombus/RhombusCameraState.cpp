#include "CameraRhombus/RhombusCameraState.h"

#include "CameraRhombus/RhombusRecordDecoding.h"
#include "CameraSupport/TypedName.h"

#include <QJsonArray>

namespace orlentis {

using namespace nimbra::json;

QString RhombusCameraState::displayName() const
{
    // The organization's owner chose the name: breaks become spaces, control characters go.
    const QString readable = TypedName::fromNetwork({name.value_or(QString()), serialNumber.value_or(QString())});
    return readable.isEmpty() ? kDefaultDisplayName : readable;
}

std::optional<QString> RhombusCameraState::modelName() const
{
    if (!hwVariation || hwVariation->isEmpty())
        return std::nullopt;
    QString code = *hwVariation;
    if (code.startsWith(QStringLiteral("CAMERA_")))
        code.remove(0, 7);
    code.replace(u'_', u' ');
    return code;
}

std::optional<QString> RhombusCameraState::lanAddress() const
{
    if (!lanAddresses)
        return std::nullopt;
    for (const QString& address : *lanAddresses) {
        if (!address.isEmpty())
            return address;
    }
    return std::nullopt;
}

bool RhombusCameraState::isConnected() const
{
    return connectionStatus && connectionStatus->toUpper() == QStringLiteral("GREEN");
}

QJsonObject RhombusCameraState::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("uuid"), uuid);
    putOptional(object, QStringLiteral("name"), name);
    putOptional(object, QStringLiteral("connectionStatus"), connectionStatus);
    putOptional(object, QStringLiteral("healthStatus"), healthStatus);
    putOptional(object, QStringLiteral("healthStatusDetails"), healthStatusDetails);
    putOptional(object, QStringLiteral("hwVariation"), hwVariation);
    putOptional(object, QStringLiteral("serialNumber"), serialNumber);
    putOptional(object, QStringLiteral("defaultInterfaceMac"), defaultInterfaceMac);
    if (lanAddresses)
        object.insert(QStringLiteral("lanAddresses"), QJsonArray::fromStringList(*lanAddresses));
    putOptional(object, QStringLiteral("externalIPAddress"), externalIPAddress);
    putOptional(object, QStringLiteral("locationUuid"), locationUuid);
    putOptional(object, QStringLiteral("policyUuid"), policyUuid);
    putOptional(object, QStringLiteral("firmwareVersion"), firmwareVersion);
    putOptional(object, QStringLiteral("firmwareUpdateInProgress"), firmwareUpdateInProgress);
    putOptional(object, QStringLiteral("mediaRegion"), mediaRegion);
    putOptional(object, QStringLiteral("latitude"), latitude);
    putOptional(object, QStringLiteral("longitude"), longitude);
    putOptional(object, QStringLiteral("createdAtMillis"), createdAtMillis);
    return object;
}

Decoded<RhombusCameraState> RhombusCameraState::fromJson(const QJsonObject& object)
{
    RhombusCameraState state;
#define ORLENTIS_READ(field, reader)                                                                               \
    {                                                                                                              \
        auto value = reader(object, u"" #field);                                                                   \
        if (!value)                                                                                                \
            return std::unexpected(value.error());                                                                 \
        state.field = std::move(*value);                                                                           \
    }
    ORLENTIS_READ(uuid, requiredString)
    ORLENTIS_READ(name, optionalString)
    ORLENTIS_READ(connectionStatus, optionalString)
    ORLENTIS_READ(healthStatus, optionalString)
    ORLENTIS_READ(healthStatusDetails, optionalString)
    ORLENTIS_READ(hwVariation, optionalString)
    ORLENTIS_READ(serialNumber, optionalString)
    ORLENTIS_READ(defaultInterfaceMac, optionalString)
    ORLENTIS_READ(lanAddresses, rhombus::optionalStringList)
    ORLENTIS_READ(externalIPAddress, optionalString)
    ORLENTIS_READ(locationUuid, optionalString)
    ORLENTIS_READ(policyUuid, optionalString)
    ORLENTIS_READ(firmwareVersion, optionalString)
    ORLENTIS_READ(firmwareUpdateInProgress, optionalBool)
    ORLENTIS_READ(mediaRegion, optionalString)
    ORLENTIS_READ(latitude, optionalDouble)
    ORLENTIS_READ(longitude, optionalDouble)
    ORLENTIS_READ(createdAtMillis, optionalDouble)
#undef ORLENTIS_READ
    return state;
}

} // namespace orlentis
