#include "CameraCapture/PhotoCaptureLibrary.h"

#include "CameraSupport/AppLog.h"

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

const QString kNoAccess = QStringLiteral(
    "Orlentis cannot save to your Pictures folder. Make sure it is a folder you can write to, then try again.");

CaptureFailure writeFailure(int error)
{
    return CaptureFailure(QStringLiteral("Could not copy the capture to your Pictures folder (")
                          + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(")."));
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
    static auto* library = new PhotoCaptureLibrary(CaptureFiles::shared(), CaptureFiles::kKeepsFiles,
                                                   &PhotoCaptureLibrary::requestPictureAccess,
                                                   &PhotoCaptureLibrary::importPictureAsset);
    return *library;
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

void PhotoCaptureLibrary::open(const std::shared_ptr<Latch>& latch, bool result)
{
    latch->done = true;
    latch->result = result;
    // Waiters continue from the event loop, never inside the coroutine that finished.
    for (const auto handle : std::exchange(latch->waiters, {}))
        QMetaObject::invokeMethod(this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<PhotoCaptureLibrary::Outcome> PhotoCaptureLibrary::authorize()
{
    if (const auto running = m_authorization) {
        co_await LatchAwaiter{running};
        co_return running->outcome;
    }
    const auto latch = std::make_shared<Latch>();
    m_authorization = latch;
    latch->outcome = co_await m_requestAccess();
    if (m_authorization == latch)
        m_authorization.reset();
    open(latch, latch->outcome.has_value());
    co_return latch->outcome;
}

QCoro::Task<bool> PhotoCaptureLibrary::save(CaptureAsset asset)
{
    if (const auto running = m_inFlight.value(asset.id))
        co_return co_await LatchAwaiter{running};
    const auto latch = std::make_shared<Latch>();
    const auto previous = std::exchange(m_exportTail, latch);
    m_inFlight.insert(asset.id, latch);
    const QUuid id = asset.id;
    const bool saved = co_await exportAsset(std::move(asset), previous);
    open(latch, saved);
    m_inFlight.remove(id);
    if (m_inFlight.isEmpty())
        m_exportTail.reset();
    co_return saved;
}

QCoro::Task<bool> PhotoCaptureLibrary::exportAsset(CaptureAsset asset, std::shared_ptr<Latch> previous)
{
    if (previous)
        co_await LatchAwaiter{previous};
    ++m_savingCount;
    Q_EMIT changed();

    bool saved = false;
    // Another export (a retry running beside a save) may have taken it already.
    if (!QFileInfo::exists(QFileInfo(asset.url.toLocalFile()).path())) {
        saved = true;
        setMessage(QStringLiteral("Saved ") + asset.cameraName + QStringLiteral(" to Pictures."));
    } else {
        Outcome outcome = co_await authorize();
        if (outcome)
            outcome = co_await m_importAsset(asset);
        if (!outcome) {
            const CaptureFailure& error = outcome.error();
            m_logger.error(QStringLiteral("Photos did not take the capture kind=") + CaptureAsset::rawValue(asset.kind)
                           + QStringLiteral(" keepsFiles=") + (m_keepsFiles ? QStringLiteral("true") : QStringLiteral("false"))
                           + QStringLiteral(" error=") + AppLog::describe(error));
            if (m_keepsFiles) {
                setMessage(QStringLiteral("Could not save ") + asset.cameraName
                           + QStringLiteral(" to Pictures. It stays here so you can try again. ") + error.message);
            } else {
                (void)m_files.discard(asset);
                setMessage(QStringLiteral("Could not save ") + asset.cameraName + QStringLiteral(" to Pictures. ") + error.message);
            }
        } else {
            // Marked first: a capture whose removal fails is still never exported twice.
            (void)m_files.markExported(asset);
            (void)m_files.discard(asset);
            setMessage(QStringLiteral("Saved ") + asset.cameraName + QStringLiteral(" to Pictures."));
            saved = true;
        }
    }
    setPending(m_files.pending());
    --m_savingCount;
    Q_EMIT changed();
    co_return saved;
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
    for (const CaptureAsset& asset : captures)
        co_await save(asset);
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
    const QString album = picturesFolder();
    if (!QDir().mkpath(album) || !QFileInfo(album).isDir() || !QFileInfo(album).isWritable())
        co_return std::unexpected(CaptureFailure(kNoAccess));
    co_return Outcome{};
}

QCoro::Task<PhotoCaptureLibrary::Outcome> PhotoCaptureLibrary::importPictureAsset(CaptureAsset asset)
{
    const QString album = picturesFolder();
    co_return co_await QtConcurrent::run([asset, album] { return copyIntoAlbum(asset, album); });
}

PhotoCaptureLibrary::Outcome PhotoCaptureLibrary::copyIntoAlbum(const CaptureAsset& asset, const QString& album)
{
    QFile source(asset.url.toLocalFile());
    if (!source.open(QIODevice::ReadOnly))
        return std::unexpected(writeFailure(ENOENT));
    const QString fileName = QFileInfo(source.fileName()).fileName();
    // Created exclusively: a file of the user's with the same name is never replaced.
    QString target;
    int fd = -1;
    for (int number = 1; number <= 1000 && fd < 0; ++number) {
        target = album + u'/' + numberedName(fileName, number);
        fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return std::unexpected(writeFailure(errno));
    }
    if (fd < 0)
        return std::unexpected(writeFailure(EEXIST));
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
        return std::unexpected(writeFailure(error ? error : EIO));
    }
    return {};
}

} // namespace orlentis
