#include "CameraPersistence/StoreError.h"

namespace orlentis {

OrlentisError StoreError::orlentisError() const
{
    switch (kind) {
    case Kind::encodingFailed:
    case Kind::writeFailed:
        return OrlentisError::persistenceWriteFailed(key, underlying);
    case Kind::readFailed:
        return OrlentisError::persistenceReadFailed(key, underlying);
    case Kind::managedSpaceReadOnly:
        break;
    }
    return OrlentisError::failed(QStringLiteral("This Space is managed by your organization and cannot be changed on this device."));
}

QString StoreError::message() const
{
    return orlentisError().errorDescription();
}

nimbra::ErrorInfo StoreError::errorInfo() const
{
    if (kind != Kind::managedSpaceReadOnly)
        return orlentisError().errorInfo();
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraPersistence.ManagedSpaceReadOnly");
    info.code = static_cast<std::int64_t>(kind);
    info.localizedDescription = message();
    info.safeLogText = message();
    return info;
}

} // namespace orlentis
