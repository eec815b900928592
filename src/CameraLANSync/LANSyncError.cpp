#include "CameraLANSync/LANSyncError.h"

namespace orlentis {

QString LANSyncError::errorDescription() const
{
    switch (kind) {
    case Kind::connectionFailed:
        return QStringLiteral("The connection failed: ") + detail;
    case Kind::frameTooLarge:
        return QStringLiteral("The other device sent more than LAN Sync accepts.");
    case Kind::malformed:
        return QStringLiteral("The other device sent something unexpected (") + detail + QStringLiteral(").");
    case Kind::incompatibleVersion:
        return QStringLiteral("The other device runs a different version of Orlentis. Update both devices, then try again.");
    case Kind::timedOut:
        return QStringLiteral("The other device did not answer in time.");
    case Kind::closed:
        return QStringLiteral("The other device closed the connection.");
    case Kind::cancelled:
        return QStringLiteral("Cancelled.");
    }
    return {};
}

nimbra::ErrorInfo LANSyncError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraLANSync.LANSyncError");
    info.code = static_cast<std::int64_t>(kind);
    info.localizedDescription = errorDescription();
    // Our own sentences carry no secrets; the network's description and the detail are ours too.
    info.safeLogText = errorDescription();
    return info;
}

} // namespace orlentis
