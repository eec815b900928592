#include "CameraCapture/PhotoCaptureLibrary.h"

#include "CameraSupport/AppLog.h"
#include "CameraSupport/TypedName.h"
#include "NimbraCore/ProcessWide.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlentis {

namespace {

// The folder is named as it is (Pictures/Orlentis), not as "your Pictures folder".
CaptureFailure noAccess(const QString& album)
{
    return CaptureFailure(QStringLiteral("Orlentis cannot save to ") + PhotoCaptureLibrary::folderName(album)
                          + QStringLiteral(". Make sure it is a folder you can write to, then try again."));
}

CaptureFailure writeFailure(const QString& album, int error)
{
    return CaptureFailure(QStringLiteral("Could not copy the capture to ") + PhotoCaptureLibrary::folderName(album)
                          + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(")."));
}

// The name a file would take beside others of the same name: "Cam-1.jpg", "Cam-1 2.jpg", ...
QString numberedName(const QString& fileName, int number)
{
    if (number < 2)
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.completeSuffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString base = suffix.isEmpty() ? fileName : fileName.chopped(suffix.size());
    return base + u' ' + QString::number(number) + suffix;
}

} // namespace

PhotoCaptureLibrary& PhotoCaptureLibrary::shared()
{
    static auto* library = new nimbra::ProcessWide<PhotoCaptureLibrary>([] {
        return nimbra::neverDeleted(new PhotoCaptureLibrary(CaptureFiles::shared(), CaptureFiles::kKeepsFiles,
                                                            &PhotoCaptureLibrary::requestPictureAccess,
                                                            &PhotoCaptureLibrary::importPictureAsset));
    });
    return **library;
}

PhotoCaptureLibrary::PhotoCaptureLibrary(CaptureFiles& files, bool keepsFiles, AccessRequest requestAccess,
                                         AssetImport importAsset, QObject* parent)
    : QObject(parent),
      m_files(files),
      m_keepsFiles(keepsFiles),
      m_requestAccess(std::move(requestAccess)),
      m_importAsset(std::move(importAsset))
{
}

PhotoCaptureLibrary::~PhotoCaptureLibrary() = default;

QString PhotoCaptureLibrary::picturesFolder()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return QDir::cleanPath(pictures) + QStringLiteral("/Orlentis");
}

QString PhotoCaptureLibrary::folderName(const QString& folder)
{
    // Below the home folder it is named from there, as a file manager's sidebar starts;
    // elsewhere by its whole path.
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString path = QDir::cleanPath(folder);
    if (path.startsWith(home + u'/'))
        return path.sliced(home.size() + 1);
    return QDir::toNativeSeparators(path);
}

QString PhotoCaptureLibrary::picturesFolderName()
{
    return folderName(picturesFolder());
}

void PhotoCaptureLibrary::open(const std::shared_ptr<Latch>& latch, bool result)
{
    latch->done = true;
    latch->result = result;
    // Waiters continue from the event loop, never inside the coroutine that finished.
    for (const auto handle : std::exchange(latch->waiters, {}))
        QMetaObject::invokeMethod(this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

// The coroutines below keep to plain statements and named awaitables: GCC 12 mishandles
// declarations in conditions, conditional expressions and temporaries inside a co_await.
QCoro::Task<PhotoCaptureLibrary::Outcome> PhotoCaptureLibrary::authorize()
{
    const std::shared_ptr<Latch> running = m_authorization;
    if (running) {
        LatchAwaiter waiting{running};
        co_await waiting;
        co_return running->outcome;
    }
    const auto latch = std::make_shared<Latch>();
    m_authorization = latch;
    auto request = m_requestAccess();
    Outcome outcome = co_await request;
    latch->outcome = outcome;
    if (m_authorization == latch)
        m_authorization.reset();
    open(latch, outcome.has_value());
    co_return outcome;
}

QCoro::Task<bool> PhotoCaptureLibrary::save(CaptureAsset asset)
{
    const std::shared_ptr<Latch> running = m_inFlight.value(asset.id);
    if (running) {
        LatchAwaiter waiting{running};
        const bool joined = co_await waiting;
        co_return joined;
    }
    const auto latch = std::make_shared<Latch>();
    const std::shared_ptr<Latch> previous = std::exchange(m_exportTail, latch);
    m_inFlight.insert(asset.id, latch);
    const QUuid id = asset.id;
    auto exporting = exportAsset(std::move(asset), previous);
    const bool saved = co_await exporting;
    open(latch, saved);
    m_inFlight.remove(id);
    if (m_inFlight.isEmpty())
        m_exportTail.reset();
    co_return saved;
}

QCoro::Task<bool> PhotoCaptureLibrary::exportAsset(CaptureAsset asset, std::shared_ptr<Latch> previous)
{
    if (previous) {
        LatchAwaiter waiting{std::move(previous)};
        co_await waiting; // its result is not ours
    }
    ++m_savingCount;
    Q_EMIT changed();

    bool saved = false;
    // Another export (a retry beside a save) took it already: a capture folder goes, or is marked
    // exported, only once its capture is in Pictures.
    const QString folder = QFileInfo(asset.url.toLocalFile()).path();
    const bool gone = !QFileInfo::exists(folder) || QFileInfo::exists(folder + QStringLiteral("/exported.json"));
    if (m_files.isKept(asset)) {
        // A capture kept on this device on purpose (a row listed just before it was kept): its run
        // points at it where it is, so it is neither copied nor removed.
    } else if (gone) {
        saved = true;
        setMessage(QStringLiteral("Saved ") + TypedName::display(asset.cameraName) + QStringLiteral(" to ")
                   + picturesFolderName() + u'.');
    } else {
        auto access = authorize();
        Outcome outcome = co_await access;
        QString copyPath;
        if (outcome) {
            auto import = m_importAsset(asset);
            const Imported imported = co_await import;
            if (imported)
                copyPath = *imported;
            else
                outcome = std::unexpected(imported.error());
        }
        if (outcome) {
            // Marked first: a capture whose removal fails is still never exported twice. One kept
            // on this device meanwhile stays where its run points.
            if (m_files.markExported(asset) || !m_files.isKept(asset))
                (void)m_files.discard(asset);
            setMessage(QStringLiteral("Saved ") + TypedName::display(asset.cameraName) + QStringLiteral(" to ")
                       + picturesFolderName() + u'.');
            saved = true;
            // The runs that point at the capture follow it to its copy.
            Q_EMIT exported(asset, copyPath);
        } else {
            exportFailed(asset, outcome.error());
        }
    }
    setPending(m_files.pending());
    --m_savingCount;
    Q_EMIT changed();
    co_return saved;
}

void PhotoCaptureLibrary::exportFailed(const CaptureAsset& asset, const CaptureFailure& error)
{
    m_logger.error(QStringLiteral("Photos did not take the capture kind=") + CaptureAsset::rawValue(asset.kind)
                   + QStringLiteral(" keepsFiles=") + (m_keepsFiles ? QStringLiteral("true") : QStringLiteral("false"))
                   + QStringLiteral(" error=") + AppLog::describe(error));
    if (m_keepsFiles) {
        setMessage(QStringLiteral("Could not save ") + TypedName::display(asset.cameraName)
                   + QStringLiteral(" to ") + picturesFolderName()
                   + QStringLiteral(". It stays here so you can try again. ") + error.message);
    } else {
        (void)m_files.discard(asset);
        setMessage(QStringLiteral("Could not save ") + TypedName::display(asset.cameraName) + QStringLiteral(" to ")
                   + picturesFolderName() + QStringLiteral(". ") + error.message);
    }
}

QCoro::Task<> PhotoCaptureLibrary::reload()
{
    setPending(m_files.pending());
    co_return;
}

QCoro::Task<> PhotoCaptureLibrary::retryAll()
{
    setPending(m_files.pending());
    const std::vector<CaptureAsset> captures = m_pending;
    for (const CaptureAsset& asset : captures) {
        auto saving = save(asset);
        co_await saving;
    }
}

void PhotoCaptureLibrary::setPending(std::vector<CaptureAsset> pending)
{
    m_pending = std::move(pending);
    Q_EMIT changed();
}

void PhotoCaptureLibrary::setMessage(QString message)
{
    m_message = std::move(message);
    Q_EMIT changed();
}

QCoro::Task<PhotoCaptureLibrary::Outcome> PhotoCaptureLibrary::requestPictureAccess()
{
    // Nobody grants access to a folder of one's own: a Pictures folder that cannot take the file
    // fails the export instead, which keeps the capture for a retry.
    co_return Outcome{};
}

QCoro::Task<PhotoCaptureLibrary::Imported> PhotoCaptureLibrary::importPictureAsset(CaptureAsset asset)
{
    // Named, not a temporary of the await: GCC 12 destroys a lambda temporary of a co_await twice.
    QFuture<Imported> copied = QtConcurrent::run(&PhotoCaptureLibrary::copyIntoAlbum, std::move(asset), picturesFolder());
    const Imported imported = co_await copied;
    co_return imported;
}

PhotoCaptureLibrary::Imported PhotoCaptureLibrary::copyIntoAlbum(const CaptureAsset& asset, const QString& album)
{
    // The album is ours and holds pictures of the user's cameras: owner-only, as every folder of
    // ours. The Pictures folder above it is the user's and keeps the mode the system gives it.
    const QString parent = QFileInfo(album).absolutePath();
    if (!QDir().mkpath(parent))
        return std::unexpected(noAccess(album));
    if (::mkdir(QFile::encodeName(album).constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(noAccess(album));
    if (!QFileInfo(album).isDir())
        return std::unexpected(noAccess(album));
    QFile source(asset.url.toLocalFile());
    if (!source.open(QIODevice::ReadOnly))
        return std::unexpected(writeFailure(album, ENOENT));
    const QString fileName = QFileInfo(source.fileName()).fileName();
    // Created exclusively: a file of the user's with the same name is never replaced. Readable by
    // the owner only, as every file of ours: a picture of a security camera is nobody else's.
    QString target;
    int fd = -1;
    for (int number = 1; number <= 1000 && fd < 0; ++number) {
        target = album + u'/' + numberedName(fileName, number);
        fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return std::unexpected(writeFailure(album, errno));
    }
    if (fd < 0)
        return std::unexpected(writeFailure(album, EEXIST));
    QFile output;
    output.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    bool written = true;
    while (written && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        written = !chunk.isEmpty() && output.write(chunk) == chunk.size();
    }
    written = written && output.flush() && ::fsync(fd) == 0;
    const int error = errno;
    if (written) {
        // The picture keeps the moment it was taken.
        const double seconds = asset.createdAt.secondsSince1970();
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(std::floor(seconds));
        times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
        ::futimens(fd, times);
    }
    output.close();
    if (!written) {
        QFile::remove(target);
        return std::unexpected(writeFailure(album, error ? error : EIO));
    }
    return target;
}

} // namespace orlentis
