#include "CameraPersistence/LibraryFolderError.h"

namespace orlentis {

QString LibraryFolderError::message() const
{
    switch (kind) {
    case Kind::emptyName:
        return QStringLiteral("Enter a folder name.");
    case Kind::invalidDestination:
        return QStringLiteral("Choose a folder of the same type outside this folder's contents.");
    case Kind::notEmpty:
        return QStringLiteral("Move or delete all items and subfolders before deleting this folder.");
    case Kind::missingFolder:
        return QStringLiteral("This folder no longer exists.");
    case Kind::store:
        break;
    }
    return storeError ? storeError->message() : StoreError().message();
}

QString LibraryFolderError::sentence(const QString& subject, const QString& failed) const
{
    if (kind != Kind::store)
        return message();
    return (storeError ? *storeError : StoreError()).sentence(subject, failed);
}

nimbra::ErrorInfo LibraryFolderError::errorInfo() const
{
    if (kind == Kind::store && storeError)
        return storeError->errorInfo();
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraPersistence.LibraryFolderError");
    info.code = static_cast<std::int64_t>(kind);
    info.localizedDescription = message();
    info.safeLogText = message();
    return info;
}

} // namespace orlentis
