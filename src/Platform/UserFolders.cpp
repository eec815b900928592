#include "Platform/UserFolders.h"

#include <QDir>

namespace orlentis {

namespace {
QString xdgFolder(const char* variable, const QString& homeDefault)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        base = home.isEmpty() || !QDir::isAbsolutePath(home) ? QDir::tempPath() : home + u'/' + homeDefault;
    }
    return QDir::cleanPath(base);
}
} // namespace

QString userCacheFolder()
{
    return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString userConfigFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString userDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

} // namespace orlentis
