#include "CameraCapture/CaptureFiles.h"

#include "CameraCapture/AvformatLibrary.h"
#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UuidText.h"
#include "Platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

extern "C" {
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace orlentis {

namespace {

const QString kSidecarName = QStringLiteral("capture.json");
const QString kExportedName = QStringLiteral("exported.json");
const QString kKeptName = QStringLiteral("kept.json");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

CaptureFailure fileSystemFailure(const QString& what, const QString& why)
{
    return CaptureFailure(what + QStringLiteral(" (") + why + QStringLiteral(")."));
}

// Creates the folder and its missing parents, each private to the user.
std::expected<void, CaptureFailure> makePrivateFolders(const QString& path)
{
    QString partial;
    for (const QString& component : QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts)) {
        partial += u'/' + component;
        const QByteArray native = QFile::encodeName(partial);
        if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST)
            continue;
        return std::unexpected(fileSystemFailure(QStringLiteral("Could not create the captures folder"), systemError(errno)));
    }
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::unexpected(fileSystemFailure(QStringLiteral("Could not create the captures folder"),
                                                 systemError(ENOTDIR)));
    return {};
}

std::expected<void, CaptureFailure> writePrivateFile(const QString& path, const QByteArray& bytes, const QString& what)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(fileSystemFailure(what, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected(fileSystemFailure(what, file.errorString()));
    return {};
}

// Reads a sidecar without following a link, and only up to the size a sidecar can have.
std::optional<QByteArray> readSidecar(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = file.read(CaptureFiles::kSidecarSizeLimit + 1);
    if (bytes.size() > CaptureFiles::kSidecarSizeLimit)
        return std::nullopt;
    return bytes;
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isRealFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Cuts at the last user-perceived character boundary that keeps the text within `limit`, measured
// by `size` of the prefix.
template <typename Size>
QString cutAtBoundary(const QString& text, Size size)
{
    qsizetype kept = 0;
    for (const qsizetype next : nimbra::graphemeEnds(text)) {
        if (!size(next))
            break;
        kept = next;
    }
    return text.left(kept);
}

} // namespace

QString CaptureFiles::defaultDirectory()
{
    return userDataFolder() + QStringLiteral("/Orlentis/Captures");
}

CaptureFiles& CaptureFiles::shared()
{
    static auto* files = new nimbra::ProcessWide<CaptureFiles>([] { return nimbra::neverDeleted(new CaptureFiles()); });
    return **files;
}

CaptureFiles::CaptureFiles(std::optional<QString> directory, CapacityReader capacity)
    : m_directory(QDir::cleanPath(directory.value_or(defaultDirectory()))),
      m_capacity(capacity ? std::move(capacity) : CapacityReader(&CaptureFiles::volumeCapacity))
{
}

QSet<QUuid> CaptureFiles::inProgress() const
{
    std::lock_guard lock(m_mutex);
    return m_inProgress;
}

QString CaptureFiles::fileNamePart(QStringView cameraName)
{
    QString name;
    name.reserve(cameraName.size());
    for (const QChar c : cameraName) {
        const char16_t u = c.unicode();
        // Path separators, and control characters: a NUL would cut the path short.
        const bool replaced = u == u'/' || u == u'\\' || u == u':' || u < 0x20 || u == 0x7F;
        name += replaced ? QChar(u'_') : c;
    }
    qsizetype characters = 0;
    name = cutAtBoundary(name, [&](qsizetype) { return ++characters <= kNameCharacterLimit; });
    // One character may be arbitrarily long (flags, combining marks): bound the bytes too.
    name = cutAtBoundary(name, [&](qsizetype end) { return QStringView(name).left(end).toUtf8().size() <= kNameByteLimit; });
    return name.isEmpty() ? QStringLiteral("Camera") : name;
}

std::expected<std::optional<std::int64_t>, CaptureFailure> CaptureFiles::volumeCapacity(const QString& path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::unexpected(fileSystemFailure(QStringLiteral("Could not read the free storage"), systemError(errno)));
    if (info.f_blocks == 0 || info.f_frsize == 0)
        return std::optional<std::int64_t>(); // a volume that keeps no count
    const auto blocks = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
    return std::optional<std::int64_t>(static_cast<std::int64_t>(std::min<unsigned __int128>(blocks, INT64_MAX)));
}

std::optional<double> CaptureFiles::movieDuration(const QString& path)
{
    // A planted file must not pick a demuxer (playlists, concat) that opens other files or URLs.
    const AvformatLibrary* avformat = AvformatLibrary::shared();
    if (!avformat)
        return std::nullopt;
    const AVInputFormat* mp4 = avformat->findInputFormat("mp4");
    if (!mp4)
        return std::nullopt;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int opened = avformat->openInput(&context, url.constData(), mp4, &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;
    std::optional<double> seconds;
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        seconds = double(context->duration) / AV_TIME_BASE;
    avformat->closeInput(&context);
    return seconds;
}

std::expected<CaptureAsset, CaptureFailure> CaptureFiles::reserve(const QString& cameraName, CaptureAsset::Kind kind,
                                                                  Destination destination)
{
    std::lock_guard lock(m_mutex);
    return reserveLocked(cameraName, kind, destination);
}

std::expected<CaptureAsset, CaptureFailure> CaptureFiles::reserveLocked(const QString& cameraName, CaptureAsset::Kind kind,
                                                                        Destination destination)
{
    if (auto made = makePrivateFolders(m_directory); !made)
        return std::unexpected(made.error());
    const auto capacity = m_capacity(m_directory);
    if (!capacity)
        return std::unexpected(capacity.error());
    if (*capacity && **capacity <= kMinimumCapacity)
        return std::unexpected(CaptureFailure(QStringLiteral("There is not enough free storage to capture this camera.")));

    const QUuid id = QUuid::createUuid();
    const QString folder = m_directory + u'/' + nimbra::uuidText(id);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return std::unexpected(fileSystemFailure(QStringLiteral("Could not create the capture folder"), systemError(errno)));
    // Backups: Linux has no per-folder exclusion flag that backup tools agree on, so none is set.

    const auto seconds = static_cast<std::int64_t>(std::floor(nimbra::Date::now().secondsSince1970()));
    const QString extension = kind == CaptureAsset::Kind::photo ? QStringLiteral("jpg") : QStringLiteral("mp4");
    const QString fileName = fileNamePart(cameraName) + u'-' + QString::number(seconds) + u'.' + extension;

    CaptureAsset asset;
    asset.id = id;
    asset.cameraName = cameraName;
    asset.createdAt = nimbra::Date::now();
    asset.kind = kind;
    asset.url = QUrl::fromLocalFile(folder + u'/' + fileName);

    const auto removeFolder = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()), ignored);
    };
    const auto bytes = nimbra::json::write(asset.toJson());
    if (!bytes) {
        removeFolder();
        return std::unexpected(CaptureFailure(QStringLiteral("Could not describe the capture.")));
    }
    // A capture that stays here is never listed as waiting, not even while it is written or after
    // the application stopped before it was finished.
    const QString sidecar = destination == Destination::folder ? kKeptName : kSidecarName;
    if (auto written = writePrivateFile(folder + u'/' + sidecar, *bytes, QStringLiteral("Could not save the capture"));
        !written) {
        removeFolder();
        return std::unexpected(written.error());
    }
    m_inProgress.insert(id);
    return asset;
}

std::expected<CaptureAsset, CaptureFailure> CaptureFiles::stage(const CameraSnapshot& snapshot, const QString& cameraName,
                                                                Destination destination)
{
    std::lock_guard lock(m_mutex);
    auto asset = reserveLocked(cameraName, CaptureAsset::Kind::photo, destination);
    if (!asset)
        return asset;
    if (auto written = writePrivateFile(asset->url.toLocalFile(), snapshot.jpegData(), QStringLiteral("Could not save the snapshot"));
        !written) {
        (void)discardLocked(*asset);
        return std::unexpected(written.error());
    }
    m_inProgress.remove(asset->id);
    return asset;
}

void CaptureFiles::complete(const CaptureAsset& asset)
{
    std::lock_guard lock(m_mutex);
    m_inProgress.remove(asset.id);
}

std::vector<CaptureAsset> CaptureFiles::pending()
{
    std::lock_guard lock(m_mutex);
    std::vector<CaptureAsset> assets;
    const QDir folder(m_directory);
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        const QString entry = m_directory + u'/' + name;
        if (!isRealFolder(entry))
            continue;
        const auto bytes = readSidecar(entry + u'/' + kSidecarName);
        if (!bytes)
            continue;
        const auto object = nimbra::json::parseObject(*bytes);
        if (!object)
            continue;
        auto asset = CaptureAsset::fromJson(*object);
        if (!asset || m_inProgress.contains(asset->id))
            continue;
        const QString media = QDir::cleanPath(asset->url.toLocalFile());
        if (QFileInfo(media).path() != QDir::cleanPath(entry))
            continue; // a sidecar copied from another folder
        if (!isRegularFile(media))
            continue;
        if (asset->kind == CaptureAsset::Kind::video) {
            const auto seconds = movieDuration(media);
            if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
                continue;
        }
        assets.push_back(std::move(*asset));
    }
    std::stable_sort(assets.begin(), assets.end(),
                     [](const CaptureAsset& a, const CaptureAsset& b) { return a.createdAt < b.createdAt; });
    return assets;
}

std::expected<void, CaptureFailure> CaptureFiles::markExported(const CaptureAsset& asset)
{
    std::lock_guard lock(m_mutex);
    return renameSidecarLocked(asset, kExportedName, QStringLiteral("Could not mark the capture as saved"));
}

std::expected<void, CaptureFailure> CaptureFiles::markKept(const CaptureAsset& asset)
{
    std::lock_guard lock(m_mutex);
    return renameSidecarLocked(asset, kKeptName, QStringLiteral("Could not keep the capture on this device"));
}

bool CaptureFiles::isKept(const CaptureAsset& asset) const
{
    std::lock_guard lock(m_mutex);
    const QString folder = QFileInfo(QDir::cleanPath(asset.url.toLocalFile())).path();
    struct stat info {};
    return ::lstat(QFile::encodeName(folder + u'/' + kKeptName).constData(), &info) == 0;
}

std::expected<void, CaptureFailure> CaptureFiles::renameSidecarLocked(const CaptureAsset& asset, const QString& to,
                                                                      const QString& failure)
{
    const QString folder = QFileInfo(QDir::cleanPath(asset.url.toLocalFile())).path();
    const QByteArray fromPath = QFile::encodeName(folder + u'/' + kSidecarName);
    const QByteArray toPath = QFile::encodeName(folder + u'/' + to);
    // A plain rename would replace a sidecar already there.
    if (::renameat2(AT_FDCWD, fromPath.constData(), AT_FDCWD, toPath.constData(), RENAME_NOREPLACE) != 0)
        return std::unexpected(fileSystemFailure(failure, systemError(errno)));
    return {};
}

std::expected<void, CaptureFailure> CaptureFiles::discard(const CaptureAsset& asset)
{
    std::lock_guard lock(m_mutex);
    return discardLocked(asset);
}

std::expected<void, CaptureFailure> CaptureFiles::discardLocked(const CaptureAsset& asset)
{
    const QString folder = QFileInfo(QDir::cleanPath(asset.url.toLocalFile())).path();
    if (!asset.url.isLocalFile() || QFileInfo(folder).path() != m_directory || folder == m_directory)
        return std::unexpected(CaptureFailure(QStringLiteral("The capture file is outside the capture folder.")));
    std::error_code error;
    // remove_all removes a symbolic link itself, never what it points to.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error)
        return std::unexpected(fileSystemFailure(QStringLiteral("Could not remove the capture"),
                                                 QString::fromStdString(error.message())));
    m_inProgress.remove(asset.id);
    return {};
}

} // namespace orlentis
