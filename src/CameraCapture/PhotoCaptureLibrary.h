#pragma once

#include "CameraCapture/CaptureAsset.h"
#include "CameraCapture/CaptureFailure.h"
#include "CameraCapture/CaptureFiles.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QUuid>

#include <coroutine>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// Hands finished captures to the user's Pictures folder ("$XDG_PICTURES_DIR/Orlentis"): one
// export at a time in the order asked, a capture removed from the captures folder once it is
// there, a refused one kept (when `keepsFiles`) for a later retry. Main thread only; `changed()`
// announces every change of `pending`, `savingCount` and `message`.
class PhotoCaptureLibrary : public QObject {
    Q_OBJECT

public:
    using Outcome = std::expected<void, CaptureFailure>;
    // The path of the capture's copy in the album.
    using Imported = std::expected<QString, CaptureFailure>;
    using AccessRequest = std::function<QCoro::Task<Outcome>()>;
    using AssetImport = std::function<QCoro::Task<Imported>(CaptureAsset)>;

    static PhotoCaptureLibrary& shared();

    PhotoCaptureLibrary(CaptureFiles& files, bool keepsFiles, AccessRequest requestAccess, AssetImport importAsset,
                        QObject* parent = nullptr);
    ~PhotoCaptureLibrary() override;

    const std::vector<CaptureAsset>& pending() const { return m_pending; }
    int savingCount() const { return m_savingCount; }
    const std::optional<QString>& message() const { return m_message; }

    // Simultaneous calls share one access check.
    QCoro::Task<Outcome> authorize();
    // True when the capture reached Pictures. Never fails; the outcome is also in `message`.
    QCoro::Task<bool> save(CaptureAsset asset);
    QCoro::Task<> reload();
    QCoro::Task<> retryAll();

    // "$XDG_PICTURES_DIR/Orlentis", or "~/Pictures/Orlentis" without one.
    static QString picturesFolder();
    // The folder as a person finds it: "Pictures/Orlentis" below the home folder, else its path.
    static QString picturesFolderName();
    static QString folderName(const QString& folder);
    // Succeeds at once: Linux asks nobody for access to the user's own folder.
    static QCoro::Task<Outcome> requestPictureAccess();
    // Copies the media file into the album (made when missing) under its own name, never
    // replacing a file there (a number is added instead), with the capture's time as its
    // modification time; answers the copy's path. Off the main thread.
    static QCoro::Task<Imported> importPictureAsset(CaptureAsset asset);
    static Imported copyIntoAlbum(const CaptureAsset& asset, const QString& album);

Q_SIGNALS:
    void changed();
    // A capture reached Pictures as `copyPath`; its folder in the captures folder is gone or going.
    void exported(const orlentis::CaptureAsset& asset, const QString& copyPath);

private:
    // The end of an access request or an export, which any number of main-thread coroutines may
    // wait for. The awaiter only shares the latch, so a copy of it waits just the same; it is
    // always a named local: GCC 12 mishandles awaiter temporaries with destructors.
    struct Latch {
        bool done = false;
        bool result = false;
        Outcome outcome;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct LatchAwaiter {
        std::shared_ptr<Latch> latch;
        bool await_ready() const { return latch->done; }
        void await_suspend(std::coroutine_handle<> handle) { latch->waiters.push_back(handle); }
        bool await_resume() const { return latch->result; }
    };
    void open(const std::shared_ptr<Latch>& latch, bool result);

    QCoro::Task<bool> exportAsset(CaptureAsset asset, std::shared_ptr<Latch> previous);
    void setPending(std::vector<CaptureAsset> pending);
    void setMessage(QString message);
    void exportFailed(const CaptureAsset& asset, const CaptureFailure& error);

    CaptureFiles& m_files;
    const bool m_keepsFiles;
    AccessRequest m_requestAccess;
    AssetImport m_importAsset;
    nimbra::NimbraLogger m_logger{QStringLiteral("Capture")};
    std::vector<CaptureAsset> m_pending;
    int m_savingCount = 0;
    std::optional<QString> m_message;
    std::shared_ptr<Latch> m_authorization;
    std::shared_ptr<Latch> m_exportTail;
    QHash<QUuid, std::shared_ptr<Latch>> m_inFlight;
};

} // namespace orlentis
