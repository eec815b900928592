#include "CameraProtect/UniFiProtectCameraCache.h"

#include "CameraSupport/AppLog.h"
#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/UuidText.h"
#include "Platform/UserFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace orlentis {

namespace json = nimbra::json;

namespace {

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    // Only our own folder is tightened; its parents are the user's.
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

nimbra::ErrorInfo fileError(const QString& text)
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraProtect.UniFiProtectCameraCache");
    info.localizedDescription = text;
    info.safeLogText = text;
    return info;
}

} // namespace

QJsonObject UniFiProtectCameraCache::Entry::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("version"), QJsonValue(qint64(version)));
    object.insert(QStringLiteral("connection"), connection);
    object.insert(QStringLiteral("listDate"), json::dateValue(listDate));
    QJsonObject dates;
    for (auto it = streamDates.cbegin(); it != streamDates.cend(); ++it)
        dates.insert(it.key(), json::dateValue(it.value()));
    object.insert(QStringLiteral("streamDates"), dates);
    object.insert(QStringLiteral("bootstrap"), bootstrap.toJson());
    return object;
}

json::Decoded<UniFiProtectCameraCache::Entry> UniFiProtectCameraCache::Entry::fromJson(const QJsonObject& object)
{
    Entry entry;
    auto version = json::requiredInt(object, u"version");
    if (!version)
        return std::unexpected(version.error());
    entry.version = *version;
    auto connection = json::requiredString(object, u"connection");
    if (!connection)
        return std::unexpected(connection.error());
    entry.connection = *connection;
    auto listDate = json::requiredDate(object, u"listDate");
    if (!listDate)
        return std::unexpected(listDate.error());
    entry.listDate = *listDate;
    auto dates = json::requiredObject(object, u"streamDates");
    if (!dates)
        return std::unexpected(dates.error());
    for (auto it = dates->constBegin(); it != dates->constEnd(); ++it) {
        auto date = json::requiredDate(*dates, it.key());
        if (!date)
            return std::unexpected(json::nested(date.error(), u"streamDates"));
        entry.streamDates.insert(it.key(), *date);
    }
    auto bootstrapObject = json::requiredObject(object, u"bootstrap");
    if (!bootstrapObject)
        return std::unexpected(bootstrapObject.error());
    auto bootstrap = UniFiProtectBootstrap::fromJson(*bootstrapObject);
    if (!bootstrap)
        return std::unexpected(json::nested(bootstrap.error(), u"bootstrap"));
    entry.bootstrap = *bootstrap;
    return entry;
}

json::Decoded<UniFiProtectCameraCache::Entry> UniFiProtectCameraCache::Entry::decode(QByteArrayView bytes)
{
    auto object = json::parseObject(bytes);
    if (!object)
        return std::unexpected(object.error());
    return fromJson(*object);
}

UniFiProtectCameraCache::UniFiProtectCameraCache(QString directory, nimbra::Date now)
    : m_directory(std::move(directory))
{
    QDirIterator it(m_directory, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const double limit = now.secondsSinceReferenceDate() - kMaximumAge;
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QDateTime modified = info.lastModified();
        const double seconds = modified.isValid() ? nimbra::Date::fromDateTime(modified).secondsSinceReferenceDate()
                                                  : -1e300;
        if (seconds < limit) {
            if (info.isDir() && !info.isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
    }
}

QString UniFiProtectCameraCache::defaultDirectory()
{
    return userCacheFolder() + QStringLiteral("/Orlentis/UniFiProtectCameras");
}

std::shared_ptr<UniFiProtectCameraCache> UniFiProtectCameraCache::shared()
{
    static nimbra::ProcessWide<UniFiProtectCameraCache> cache(
        [] { return std::make_shared<UniFiProtectCameraCache>(defaultDirectory()); },
        nimbra::ProcessWide<UniFiProtectCameraCache>::Forgotten::releaseOld);
    return cache.get();
}

QString UniFiProtectCameraCache::filePath(const QUuid& systemID) const
{
    return m_directory + u'/' + nimbra::uuidText(systemID).toLower() + QStringLiteral(".json");
}

std::optional<UniFiProtectCameraCache::Entry> UniFiProtectCameraCache::entry(const UniFiProtectSystemRecord& system) const
{
    std::lock_guard lock(m_mutex);
    QFile file(filePath(system.id));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > kMaximumFileBytes) {
        m_logger.warning(QStringLiteral("Cached Protect cameras could not be read system=") + nimbra::uuidText(system.id)
                         + QStringLiteral(": the file is larger than ") + QString::number(kMaximumFileBytes)
                         + QStringLiteral(" bytes"));
        return std::nullopt;
    }
    const QByteArray bytes = file.read(kMaximumFileBytes + 1);
    auto decoded = Entry::decode(bytes);
    if (!decoded) {
        m_logger.warning(QStringLiteral("Cached Protect cameras could not be read system=") + nimbra::uuidText(system.id)
                         + QStringLiteral(": ") + decoded.error().message());
        return std::nullopt;
    }
    if (decoded->version != kVersion || decoded->connection != connectionFingerprint(system))
        return std::nullopt;
    return *decoded;
}

void UniFiProtectCameraCache::save(const Entry& entry, const QUuid& systemID) const
{
    std::lock_guard lock(m_mutex);
    const QString id = nimbra::uuidText(systemID);
    const auto fail = [&](const QString& why) {
        m_logger.warning(QStringLiteral("Protect cameras could not be cached system=") + id + QStringLiteral(": ")
                         + AppLog::describe(fileError(why)));
    };
    if (!makePrivateFolder(m_directory))
        return fail(QStringLiteral("The folder could not be created."));
    const auto bytes = json::write(entry.toJson());
    if (!bytes)
        return fail(bytes.error().message());
    QSaveFile file(filePath(systemID));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(*bytes);
    if (!file.commit())
        return fail(file.errorString());
}

QString UniFiProtectCameraCache::connectionFingerprint(const UniFiProtectSystemRecord& system)
{
    const QString credential = system.usesAPIKey()
                                   ? QStringLiteral("key:") + *system.apiKey
                                   : QStringLiteral("account:") + system.username + QChar(u'\0') + system.password;
    const QString input = system.host.toLower() + QChar(u'\0') + QString::number(system.port) + QChar(u'\0') + credential;
    return QString::fromLatin1(QCryptographicHash::hash(input.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace orlentis
