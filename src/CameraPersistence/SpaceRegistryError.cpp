#include "CameraPersistence/SpaceRegistryError.h"

namespace orlentis {

QString SpaceRegistryError::errorDescription() const
{
    switch (kind) {
    case Kind::unknownSpace: return QStringLiteral("This Space no longer exists on this device.");
    case Kind::activeSpace: return QStringLiteral("Switch to another Space before deleting this one.");
    case Kind::lastSpace: return QStringLiteral("The last Space cannot be deleted.");
    case Kind::emptyName: return QStringLiteral("Enter a name for the Space.");
    case Kind::store: return storeError ? storeError->message() : QString();
    }
    return {};
}

nimbra::ErrorInfo SpaceRegistryError::errorInfo() const
{
    if (kind == Kind::store && storeError)
        return storeError->errorInfo();
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraPersistence.SpaceRegistryError");
    info.code = static_cast<std::int64_t>(kind);
    info.localizedDescription = errorDescription();
    info.safeLogText = errorDescription();
    return info;
}

} // namespace orlentis
