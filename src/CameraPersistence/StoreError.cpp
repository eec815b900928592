#include "CameraPersistence/StoreError.h"

namespace orlentis {

QString StoreError::message() const
{
    switch (kind) {
    case Kind::encodingFailed:
    case Kind::writeFailed:
        return QStringLiteral("Failed to write ") + key + QStringLiteral(": ") + underlying;
    case Kind::readFailed:
        return QStringLiteral("Failed to read ") + key + QStringLiteral(": ") + underlying;
    case Kind::managedSpaceReadOnly:
        return QStringLiteral("This Space is managed by your organization and cannot be changed on this device.");
    }
    return {};
}

nimbra::ErrorInfo StoreError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = kind == Kind::managedSpaceReadOnly ? QStringLiteral("CameraPersistence.ManagedSpaceReadOnly")
                                                       : QStringLiteral("CameraPersistence.StoreError");
    info.code = static_cast<std::int64_t>(kind);
    info.localizedDescription = message();
    // Key names carry no secrets; the underlying text is the database's own sentence.
    info.safeLogText = message();
    return info;
}

} // namespace orlentis
