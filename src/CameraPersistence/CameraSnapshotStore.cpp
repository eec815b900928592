#include "CameraPersistence/CameraSnapshotStore.h"

#include "NimbraCore/ProcessWide.h"
#include "Platform/UserFolders.h"

#include "CameraPersistence/BinaryPropertyList.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/UuidText.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QScopeGuard>

#include <cerrno>
#include <expected>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orlentis {

namespace {

const QString kJpegDataKey = QStringLiteral("jpegData");
const QString kCapturedAtKey = QStringLiteral("capturedAt");

// Room for the property list around the largest picture; a larger file is not ours.
constexpr qint64 kMaximumFileBytes = CameraSnapshotStore::kMaximumJpegBytes + 4096;

nimbra::ErrorInfo posixError(int code, const QString& operation)
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("POSIXError");
    info.domain = QString::fromUtf16(nimbra::kPOSIXErrorDomain);
    info.code = code;
    info.localizedDescription = operation + QStringLiteral(": ") + qt_error_string(code);
    return info;
}

// Creates the folder and any missing parents, each owner-only.
std::expected<void, nimbra::ErrorInfo> makeDirectory(const QString& path)
{
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST)
            continue;
        return std::unexpected(posixError(errno, QStringLiteral("The folder could not be created")));
    }
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::unexpected(posixError(ENOTDIR, QStringLiteral("The folder could not be created")));
    return {};
}

// Writes to an owner-only temporary file beside the target and renames it over the target, so a
// reader sees the old file or the new one, never a part.
std::expected<void, nimbra::ErrorInfo> writeAtomically(const QString& path, const QByteArray& bytes)
{
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return std::unexpected(posixError(errno, QStringLiteral("The file could not be created")));
    const auto failed = [&](const QString& operation) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        return std::unexpected(posixError(code, operation));
    };
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(QStringLiteral("The file could not be written"));
        written += n;
    }
    if (::fsync(fd) != 0)
        return failed(QStringLiteral("The file could not be written"));
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return std::unexpected(posixError(code, QStringLiteral("The file could not be written")));
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return std::unexpected(posixError(code, QStringLiteral("The file could not be replaced")));
    }
    return {};
}

std::optional<CameraSnapshot> decodeSnapshot(const QByteArray& bytes)
{
    const auto dictionary = BinaryPropertyList::decode(bytes);
    if (!dictionary)
        return std::nullopt;
    const BinaryPropertyList::Value jpegValue = dictionary->value(kJpegDataKey);
    const BinaryPropertyList::Value dateValue = dictionary->value(kCapturedAtKey);
    const auto* jpegData = std::get_if<QByteArray>(&jpegValue);
    const auto* capturedAt = std::get_if<nimbra::Date>(&dateValue);
    if (!jpegData || !capturedAt)
        return std::nullopt;
    return CameraSnapshot(*jpegData, *capturedAt);
}

} // namespace

CameraSnapshotStore::CameraSnapshotStore(const QString& directory, QObject* parent)
    : QObject(parent)
    , m_directory(directory.isEmpty() ? defaultDirectory() : QDir::cleanPath(directory))
{
}

CameraSnapshotStore::~CameraSnapshotStore() = default;

CameraSnapshotStore& CameraSnapshotStore::shared()
{
    static auto* instance = new nimbra::ProcessWide<CameraSnapshotStore>(
        [] { return nimbra::neverDeleted(new CameraSnapshotStore(defaultDirectory())); });
    return **instance;
}

CameraSnapshotStore& CameraSnapshotStore::groups()
{
    static auto* instance = new nimbra::ProcessWide<CameraSnapshotStore>(
        [] { return nimbra::neverDeleted(new CameraSnapshotStore(groupsDirectory())); });
    return **instance;
}

QString CameraSnapshotStore::defaultDirectory()
{
    return userCacheFolder() + QStringLiteral("/Orlentis/CameraSnapshots");
}

QString CameraSnapshotStore::groupsDirectory()
{
    return userCacheFolder() + QStringLiteral("/Orlentis/GroupSnapshots");
}

QString CameraSnapshotStore::filePath(const QUuid& id) const
{
    return m_directory + QLatin1Char('/') + nimbra::uuidText(id) + QStringLiteral(".snapshot");
}

std::optional<CameraSnapshot> CameraSnapshotStore::snapshot(const QUuid& id)
{
    return m_queue.syncResult([&] { return read(id); });
}

QFuture<std::optional<CameraSnapshot>> CameraSnapshotStore::snapshotAsync(const QUuid& id)
{
    auto promise = std::make_shared<QPromise<std::optional<CameraSnapshot>>>();
    promise->start();
    m_queue.async([this, promise, id] {
        promise->addResult(read(id));
        promise->finish();
    });
    return promise->future();
}

void CameraSnapshotStore::save(const CameraSnapshot& snapshot, const QUuid& id)
{
    m_queue.async([this, snapshot, id] { store(snapshot, id); });
}

void CameraSnapshotStore::remove(const QUuid& id)
{
    m_queue.async([this, id] { erase(id); });
}

void CameraSnapshotStore::reinstate(const QUuid& id)
{
    m_queue.async([this, id] { m_removedIDs.remove(id); });
}

std::optional<CameraSnapshot> CameraSnapshotStore::read(const QUuid& id) const
{
    if (m_removedIDs.contains(id))
        return std::nullopt;
    // Whatever carries a snapshot's name is not trusted to be one: a FIFO or device there would block the
    // queue for good, a link would lead elsewhere. Only a regular file within the bound is read.
    const int fd = ::open(QFile::encodeName(filePath(id)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaximumFileBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > kMaximumFileBytes)
        return std::nullopt;
    bytes.truncate(filled);
    return decodeSnapshot(bytes);
}

void CameraSnapshotStore::store(const CameraSnapshot& snapshot, const QUuid& id)
{
    if (m_removedIDs.contains(id))
        return;
    if (snapshot.jpegData().isEmpty() || snapshot.jpegData().size() > kMaximumJpegBytes)
        return;
    // An older or equally old picture never replaces the stored one.
    if (const auto stored = read(id); stored && stored->capturedAt() >= snapshot.capturedAt())
        return;

    const auto logFailure = [&](const nimbra::ErrorInfo& error) {
        m_logger.warning(QStringLiteral("Could not save camera snapshot camera=") + nimbra::uuidText(id)
                         + QStringLiteral(": ") + AppLog::describe(error));
    };
    if (auto made = makeDirectory(m_directory); !made)
        return logFailure(made.error());
    const QByteArray bytes = BinaryPropertyList::encode(
        {{kJpegDataKey, snapshot.jpegData()}, {kCapturedAtKey, snapshot.capturedAt()}});
    if (auto written = writeAtomically(filePath(id), bytes); !written)
        return logFailure(written.error());
    Q_EMIT snapshotChanged(id, snapshot);
}

void CameraSnapshotStore::erase(const QUuid& id)
{
    m_removedIDs.insert(id);
    const QByteArray path = QFile::encodeName(filePath(id));
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        const auto error = posixError(errno, QStringLiteral("The file could not be removed"));
        m_logger.warning(QStringLiteral("Could not remove camera snapshot camera=") + nimbra::uuidText(id)
                         + QStringLiteral(": ") + AppLog::describe(error));
    }
    Q_EMIT snapshotChanged(id, std::nullopt);
}

} // namespace orlentis
