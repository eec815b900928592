#include "OrlentisPlayback/LiveCameraCaptureController.h"

#include "Models/ManagedFeatureGate.h"

#include <QCoreApplication>
#include <QPointer>

namespace orlentis {

namespace {

const QString kKeptInCaptures = QStringLiteral(" kept in Captures. Open Settings to retry.");
const QString kStreamRestarted = QStringLiteral("The camera stream restarted.");
const QString kBackgroundStop = QStringLiteral("Recording stopped when Orlentis entered the background.");

} // namespace

LiveCameraCaptureController::LiveCameraCaptureController(QString cameraName, Dependencies dependencies, QObject* parent)
    : CameraCaptureController(parent),
      m_cameraName(std::move(cameraName)),
      m_dependencies(std::move(dependencies)),
      m_files(m_dependencies.files ? *m_dependencies.files : CaptureFiles::shared()),
      m_library(m_dependencies.library ? *m_dependencies.library : PhotoCaptureLibrary::shared()),
      m_messageExpiry(this)
{
    // A member timer: a released controller is never kept alive by its message.
    m_messageExpiry.setObjectName(QStringLiteral("messageExpiry"));
    m_messageExpiry.setSingleShot(true);
    connect(&m_messageExpiry, &QTimer::timeout, this, [this] {
        m_message.reset();
        Q_EMIT changed();
    });
}

LiveCameraCaptureController::~LiveCameraCaptureController()
{
    if (m_source)
        m_source->endStream(QStringLiteral("The camera stream stopped."));
}

bool LiveCameraCaptureController::permitted() const
{
    return m_dependencies.permits ? m_dependencies.permits() : ManagedFeatureGate::shared().permits(ManagedFeature::capture);
}

void LiveCameraCaptureController::setRecordingState(RecordingState state)
{
    if (m_recordingState == state)
        return;
    m_recordingState = state;
    Q_EMIT changed();
}

void LiveCameraCaptureController::showMessage(const std::optional<QString>& text, bool isError,
                                              const std::optional<QString>& savedFile)
{
    m_messageExpiry.stop();
    m_message = text;
    m_savedFile = text ? savedFile : std::nullopt;
    if (text)
        m_messageExpiry.start(isError || savedFile ? kErrorMessageDuration : kMessageDuration);
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> LiveCameraCaptureController::saveToPictures(CaptureAsset asset)
{
    // The library tells where the copy went (a number is added beside a file of the same name).
    auto copyPath = std::make_shared<std::optional<QString>>();
    const QMetaObject::Connection watching = connect(
        &m_library, &PhotoCaptureLibrary::exported, this,
        [copyPath, id = asset.id](const CaptureAsset& exported, const QString& path) {
            if (exported.id == id)
                *copyPath = path;
        });
    auto saving = m_library.save(std::move(asset));
    const bool saved = co_await saving;
    disconnect(watching);
    if (!saved)
        co_return std::nullopt;
    co_return copyPath->value_or(PhotoCaptureLibrary::picturesFolder());
}

std::shared_ptr<LiveMediaCaptureSink> LiveCameraCaptureController::beginStream()
{
    endStream(kStreamRestarted);
    m_source = LiveCameraCapture::make(m_dependencies.recorder);
    m_source->setBackgrounded(m_backgrounded);
    return m_source;
}

void LiveCameraCaptureController::endStream(const QString& reason)
{
    stopRecording(reason);
    if (const auto source = std::exchange(m_source, nullptr))
        source->endStream(reason);
}

void LiveCameraCaptureController::stopRecording(const std::optional<QString>& reason)
{
    if (!canStop())
        return;
    m_stopRequested = true;
    m_stopReason = reason;
    setRecordingState({RecordingKind::saving, {}});
    // A recorder keeps the reason as its movie's warning, so it ends the final message.
    if (m_source)
        m_source->stopRecording(reason);
}

void LiveCameraCaptureController::applyManagedPolicy()
{
    if (!permitted())
        stopRecording(QStringLiteral("capture disabled"));
}

QCoro::Task<> LiveCameraCaptureController::stopAndWait()
{
    stopRecording(std::nullopt);
    if (m_runEnd) {
        RunEndAwaiter ending{m_runEnd};
        co_await ending;
    }
}

void LiveCameraCaptureController::stopForBackground()
{
    m_backgrounded = true;
    if (m_source)
        m_source->setBackgrounded(true);
    if (isBusy())
        stopRecording(kBackgroundStop);
}

void LiveCameraCaptureController::resumeFromBackground()
{
    m_backgrounded = false;
    if (m_source)
        m_source->setBackgrounded(false);
}

// The coroutines below keep to plain statements and named awaitables: GCC 12 mishandles
// declarations in conditions, conditional expressions and temporaries inside a co_await.
QCoro::Task<bool> LiveCameraCaptureController::takeSnapshot()
{
    if (!permitted() || m_backgrounded || m_snapshotInProgress || !m_source)
        co_return false;
    // The whole snapshot uses this stream's capture, even when the stream is replaced meanwhile.
    const std::shared_ptr<LiveCameraCapture> capture = m_source;
    const QPointer<LiveCameraCaptureController> self(this);
    m_snapshotInProgress = true;
    showMessage(std::nullopt, false);

    auto authorizing = m_library.authorize();
    const PhotoCaptureLibrary::Outcome access = co_await authorizing;
    if (!self)
        co_return false;
    if (!access) {
        finishSnapshot(access.error().message, true);
        co_return false;
    }
    auto waiting = capture->takeSnapshot(kSnapshotTimeoutSeconds);
    const LiveCameraCapture::SnapshotResult snapshot = co_await waiting;
    if (!self)
        co_return false;
    if (!snapshot) {
        finishSnapshot(snapshot.error().message, true);
        co_return false;
    }
    // On failure to write the JPEG the capture is removed again.
    const auto staged = m_files.stage(*snapshot, m_cameraName);
    if (!staged) {
        finishSnapshot(staged.error().message, true);
        co_return false;
    }
    auto saving = saveToPictures(*staged);
    const std::optional<QString> savedFile = co_await saving;
    if (!self)
        co_return savedFile.has_value();
    if (savedFile)
        finishSnapshot(QStringLiteral("Snapshot saved to ") + PhotoCaptureLibrary::picturesFolderName() + u'.', false,
                       savedFile);
    else
        finishSnapshot(QStringLiteral("Snapshot") + kKeptInCaptures, true);
    co_return savedFile.has_value();
}

void LiveCameraCaptureController::finishSnapshot(const QString& message, bool isError,
                                                 const std::optional<QString>& savedFile)
{
    m_snapshotInProgress = false;
    showMessage(message, isError, savedFile);
}

void LiveCameraCaptureController::startRecording()
{
    if (!permitted() || m_backgrounded || isBusy() || !m_source)
        return;
    m_stopRequested = false;
    m_stopReason.reset();
    setRecordingState({RecordingKind::starting, {}});
    showMessage(std::nullopt, false);
    m_runEnd = std::make_shared<RunEnd>();
    record(m_source);
}

void LiveCameraCaptureController::endRun()
{
    setRecordingState({RecordingKind::idle, {}});
    const std::shared_ptr<RunEnd> run = std::exchange(m_runEnd, nullptr);
    if (!run)
        return;
    run->ended = true;
    // Waiters continue from the event loop, never inside the run that just ended.
    for (const auto handle : std::exchange(run->waiters, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [run, handle] { handle.resume(); }, Qt::QueuedConnection);
}

void LiveCameraCaptureController::failRecording(const QString& message, const std::optional<CaptureAsset>& asset)
{
    showMessage(message, true);
    if (asset)
        (void)m_files.discard(*asset);
    endRun();
}

void LiveCameraCaptureController::finishRecording(const std::optional<QString>& savedFile,
                                                  const std::optional<QString>& warning)
{
    QString text = savedFile ? QStringLiteral("Recording saved to ") + PhotoCaptureLibrary::picturesFolderName() + u'.'
                             : QStringLiteral("Recording") + kKeptInCaptures;
    if (warning)
        text += u' ' + *warning;
    showMessage(text, warning.has_value() || !savedFile, savedFile);
    endRun();
}

QCoro::Task<> LiveCameraCaptureController::watchStart(OneShot<bool> started)
{
    const QPointer<LiveCameraCaptureController> self(this);
    const bool didStart = co_await started;
    if (!self || !didStart || m_stopRequested || m_recordingState.kind != RecordingKind::starting)
        co_return;
    setRecordingState({RecordingKind::recording, std::chrono::steady_clock::now()});
}

QCoro::Task<> LiveCameraCaptureController::record(std::shared_ptr<LiveCameraCapture> capture)
{
    const QPointer<LiveCameraCaptureController> self(this);
    auto authorizing = m_library.authorize();
    const PhotoCaptureLibrary::Outcome access = co_await authorizing;
    if (!self)
        co_return;
    if (!access) {
        failRecording(access.error().message);
        co_return;
    }
    // Stopped while access was being asked: nothing was recorded, nothing to say.
    if (m_stopRequested) {
        endRun();
        co_return;
    }
    // This is where short storage is refused.
    const auto asset = m_files.reserve(m_cameraName, CaptureAsset::Kind::video);
    if (!asset) {
        failRecording(asset.error().message);
        co_return;
    }

    // The recorder calls back on its own queue: both hand-offs reach this thread's event loop.
    OneShot<bool> started;
    OneShot<CameraMovieRecorder::Result> done;
    watchStart(started);
    CameraMovieRecorder::StartedHandler onStarted = [started] { started.resolve(true); };
    CameraMovieRecorder::CompletionHandler onCompletion = [started, done](CameraMovieRecorder::Result result) {
        started.resolve(false);
        done.resolve(std::move(result));
    };
    auto starting = capture->startRecording(asset->url, std::move(onStarted), std::move(onCompletion));
    const LiveCameraCapture::RecordingResult recording = co_await starting;
    if (!self)
        co_return;
    if (!recording) {
        started.resolve(false);
        failRecording(recording.error().message, *asset);
        co_return;
    }
    // A stop that came while the recorder was being made reaches it now.
    if (m_stopRequested)
        capture->stopRecording(m_stopReason);
    const CameraMovieRecorder::Result result = co_await done;
    if (!self)
        co_return;
    if (!result) {
        failRecording(result.error().message, *asset);
        co_return;
    }

    setRecordingState({RecordingKind::saving, {}});
    m_files.complete(*asset);
    auto saving = saveToPictures(*asset);
    const std::optional<QString> savedFile = co_await saving;
    if (!self)
        co_return;
    finishRecording(savedFile, result->warning);
}

} // namespace orlentis
