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

QString StoreError::sentence(const QString& subject, const QString& failed) const
{
    QString cause;
    switch (kind) {
    case Kind::managedSpaceReadOnly:
        return message();
    case Kind::encodingFailed:
        cause = QStringLiteral("a value in it could not be written");
        break;
    case Kind::writeFailed:
    case Kind::readFailed: {
        // The database's sentences end in "… because <cause>."; others get the general cause.
        static const QString kBecause = QStringLiteral(" because ");
        const qsizetype at = underlying.indexOf(kBecause);
        const QString general = kind == Kind::readFailed ? QStringLiteral("the settings file could not be read")
                                                         : QStringLiteral("the settings could not be written");
        cause = at < 0 ? general : underlying.mid(at + kBecause.size());
        if (cause.endsWith(u'.'))
            cause.chop(1);
        break;
    }
    }
    return subject + u' ' + failed + QStringLiteral(": ") + cause + u'.';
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
