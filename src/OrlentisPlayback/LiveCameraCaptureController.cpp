#include "OrlentisPlayback/LiveCameraCaptureController.h"

#include "Models/ManagedFeatureGate.h"

#include <QPointer>

namespace orlentis {

namespace {

const QString kKeptInCaptures = QStringLiteral(" kept in Captures. Open Settings to retry.");

} // namespace

LiveCameraCaptureController::LiveCameraCaptureController(QString cameraName, Dependencies dependencies, QObject* parent)
    : CameraCaptureController(parent),
      m_cameraName(std::move(cameraName)),
      m_dependencies(std::move(dependencies)),
      m_files(m_dependencies.files ? *m_dependencies.files : CaptureFiles::shared()),
      m_library(m_dependencies.library ? *m_dependencies.library : PhotoCaptureLibrary::shared())
{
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

void LiveCameraCaptureController::showMessage(const std::optional<QString>& text, bool isError)
{
    m_messageExpiry.stop();
    m_message = text;
    if (text)
        m_messageExpiry.start(isError ? kErrorMessageDuration : kMessageDuration);
    Q_EMIT changed();
}

std::shared_ptr<LiveMediaCaptureSink> LiveCameraCaptureController::beginStream()
{
    endStream(QStringLiteral("The camera stream restarted."));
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
    const auto kind = m_recordingState.kind;
    if (kind != RecordingKind::recording && kind != RecordingKind::starting)
        return;
    m_stopRequested = true;
    m_stopReason = reason;
    setRecordingState({RecordingKind::saving, {}});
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
    if (const auto ended = m_runEnded)
        co_await *ended;
}

void LiveCameraCaptureController::stopForBackground()
{
    m_backgrounded = true;
    if (m_source)
        m_source->setBackgrounded(true);
    if (m_recordingState.kind != RecordingKind::idle)
        stopRecording(QStringLiteral("Recording stopped when Orlentis entered the background."));
}

void LiveCameraCaptureController::resumeFromBackground()
{
    m_backgrounded = false;
    if (m_source)
        m_source->setBackgrounded(false);
}

QCoro::Task<bool> LiveCameraCaptureController::takeSnapshot()
{
    if (!permitted() || m_backgrounded || m_snapshotInProgress || !m_source)
        co_return false;
    const auto capture = m_source; // the whole snapshot uses this stream's capture
    QPointer<LiveCameraCaptureController> self(this);
    m_snapshotInProgress = true;
    showMessage(std::nullopt, false);

    const auto finish = [&](const QString& text, bool isError) {
        showMessage(text, isError);
        m_snapshotInProgress = false;
        Q_EMIT changed();
    };
    const auto access = co_await m_library.authorize();
    if (!self)
        co_return false;
    if (!access) {
        finish(access.error().message, true);
        co_return false;
    }
    const auto snapshot = co_await capture->takeSnapshot(kSnapshotTimeoutSeconds);
    if (!self)
        co_return false;
    if (!snapshot) {
        finish(snapshot.error().message, true);
        co_return false;
    }
    const auto staged = m_files.stage(*snapshot, m_cameraName);
    if (!staged) {
        finish(staged.error().message, true);
        co_return false;
    }
    const bool saved = co_await m_library.save(*staged);
    if (!self)
        co_return saved;
    finish(saved ? QStringLiteral("Snapshot saved to Pictures.") : QStringLiteral("Snapshot") + kKeptInCaptures, !saved);
    co_return saved;
}

void LiveCameraCaptureController::startRecording()
{
    if (!permitted() || m_backgrounded || m_recordingState.kind != RecordingKind::idle || !m_source)
        return;
    m_stopRequested = false;
    m_stopReason.reset();
    setRecordingState({RecordingKind::starting, {}});
    showMessage(std::nullopt, false);
    OneShot<bool> ended;
    m_runEnded = ended;
    record(m_source, ended);
}

void LiveCameraCaptureController::endRun()
{
    setRecordingState({RecordingKind::idle, {}});
    if (const auto ended = std::exchange(m_runEnded, std::nullopt))
        ended->resolve(true);
}

void LiveCameraCaptureController::failRecording(const QString& message, const std::optional<CaptureAsset>& asset)
{
    showMessage(message, true);
    if (asset)
        (void)m_files.discard(*asset);
    endRun();
}

QCoro::Task<> LiveCameraCaptureController::watchStart(OneShot<bool> started)
{
    QPointer<LiveCameraCaptureController> self(this);
    const bool didStart = co_await started;
    if (self && didStart && !m_stopRequested && m_recordingState.kind == RecordingKind::starting)
        setRecordingState({RecordingKind::recording, std::chrono::steady_clock::now()});
}

QCoro::Task<> LiveCameraCaptureController::record(std::shared_ptr<LiveCameraCapture> capture, OneShot<bool> ended)
{
    QPointer<LiveCameraCaptureController> self(this);
    const auto access = co_await m_library.authorize();
    if (!self)
        co_return;
    if (!access)
        co_return failRecording(access.error().message, std::nullopt);
    if (m_stopRequested)
        co_return endRun();
    const auto asset = m_files.reserve(m_cameraName, CaptureAsset::Kind::video);
    if (!asset)
        co_return failRecording(asset.error().message, std::nullopt);

    // The recorder calls back on its own queue: both hand-offs reach this thread's event loop.
    OneShot<bool> started;
    OneShot<CameraMovieRecorder::Result> done;
    watchStart(started);
    const auto recording = co_await capture->startRecording(
        asset->url, [started] { started.resolve(true); },
        [started, done](CameraMovieRecorder::Result result) {
            started.resolve(false);
            done.resolve(std::move(result));
        });
    if (!self)
        co_return;
    if (!recording) {
        started.resolve(false);
        co_return failRecording(recording.error().message, asset);
    }
    if (m_stopRequested)
        capture->stopRecording(m_stopReason);
    const auto result = co_await done;
    if (!self)
        co_return;
    if (!result)
        co_return failRecording(result.error().message, asset);

    setRecordingState({RecordingKind::saving, {}});
    m_files.complete(*asset);
    const bool saved = co_await m_library.save(*asset);
    if (!self)
        co_return;
    QString text = saved ? QStringLiteral("Recording saved to Pictures.") : QStringLiteral("Recording") + kKeptInCaptures;
    if (result->warning)
        text += u' ' + *result->warning;
    showMessage(text, result->warning.has_value() || !saved);
    endRun();
}

} // namespace orlentis
