#include "CameraPersistence/SpaceConfigurationSnapshotError.h"

namespace orlentis {

QString SpaceConfigurationSnapshotError::errorDescription() const
{
    switch (kind) {
    case Kind::unsupportedFormat:
    case Kind::newerSchema:
        return QStringLiteral("The other device runs a newer version of Orlentis. Update this device, then try again.");
    case Kind::unreadable:
        return QStringLiteral("Part of the configuration (") + key
            + QStringLiteral(") could not be read. The other device may run a newer version of Orlentis.");
    case Kind::tooLarge:
        return QStringLiteral("The configuration is larger than LAN Sync accepts.");
    case Kind::emptyKey:
        return QStringLiteral("The configuration is malformed.");
    }
    return {};
}

nimbra::ErrorInfo SpaceConfigurationSnapshotError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraPersistence.SpaceConfigurationSnapshotError");
    info.code = static_cast<std::int64_t>(kind);
    info.localizedDescription = errorDescription();
    QString text = errorDescription();
    if (kind == Kind::unreadable)
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    info.safeLogText = text;
    return info;
}

} // namespace orlentis
