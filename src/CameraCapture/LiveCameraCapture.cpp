#include "CameraCapture/LiveCameraCapture.h"

#include "CameraVideo/VideoSnapshotEncoder.h"
#include "NimbraCore/SerialQueue.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace orlentis {

namespace {

// One decode at a time for every camera: a full-size picture takes real memory.
nimbra::SerialQueue& snapshotQueue()
{
    static auto* queue = new nimbra::SerialQueue(QStringLiteral("Orlentis.FullResolutionSnapshots"));
    return *queue;
}

nimbra::SerialQueue& timeoutQueue()
{
    static auto* queue = new nimbra::SerialQueue(QStringLiteral("Orlentis.LiveCameraCapture.Timeouts"));
    return *queue;
}

} // namespace

std::shared_ptr<LiveCameraCapture> LiveCameraCapture::make(MovieRecorderEnvironment recorderEnvironment)
{
    return std::shared_ptr<LiveCameraCapture>(new LiveCameraCapture(std::move(recorderEnvironment)));
}

LiveCameraCapture::LiveCameraCapture(MovieRecorderEnvironment recorderEnvironment)
    : m_recorderEnvironment(std::move(recorderEnvironment))
{
}

void LiveCameraCapture::receive(const LiveStreamEvent::Payload& payload)
{
    std::lock_guard lock(m_lock);
    if (!m_active)
        return;
    if (const auto* video = std::get_if<LiveVideoFormat>(&payload))
        m_videoFormat = *video;
    else if (const auto* audio = std::get_if<LiveAudioFormat>(&payload))
        m_audioFormat = *audio;
    else if (const auto* frame = std::get_if<LiveVideoFrame>(&payload))
        admitSnapshot(*frame);
    if (m_recorder)
        m_recorder->receive(payload);
}

void LiveCameraCapture::admitSnapshot(const LiveVideoFrame& frame)
{
    if (m_backgrounded || !frame.isKeyFrame || !m_snapshot || m_snapshot->decoding || !m_videoFormat)
        return;
    m_snapshot->decoding = true;
    const std::int64_t bytes = frame.accessUnit.size();
    CaptureBufferBudget& budget = m_recorderEnvironment.budget ? *m_recorderEnvironment.budget : CaptureBufferBudget::shared();
    if (!budget.reserve(bytes)) {
        completeSnapshotLocked(m_snapshot->id, std::unexpected(CaptureFailure(QStringLiteral("The device is busy. Try the snapshot again."))));
        return;
    }
    snapshotQueue().async([self = shared_from_this(), request = m_snapshot, frame, format = *m_videoFormat,
                           capturedAt = nimbra::Date::now(), bytes] {
        self->decode(request, frame, format, capturedAt, bytes);
    });
}

void LiveCameraCapture::decode(std::shared_ptr<SnapshotRequest> request, LiveVideoFrame frame, LiveVideoFormat format,
                               nimbra::Date capturedAt, std::int64_t bytes)
{
    bool wanted = false;
    {
        std::lock_guard lock(m_lock);
        wanted = m_active && !m_backgrounded && m_snapshot && m_snapshot->id == request->id;
    }
    if (wanted) {
        // The decoder caps the picture size a parameter set may claim.
        const auto jpeg = VideoSnapshotEncoder::jpeg(frame, format, std::nullopt);
        SnapshotResult result = jpeg ? SnapshotResult(CameraSnapshot(*jpeg, capturedAt))
                                     : std::unexpected(CaptureFailure(QStringLiteral("Could not decode a complete camera image. Try again.")));
        completeSnapshot(request->id, std::move(result));
    }
    CaptureBufferBudget& budget = m_recorderEnvironment.budget ? *m_recorderEnvironment.budget : CaptureBufferBudget::shared();
    budget.release(bytes);
}

void LiveCameraCapture::completeSnapshot(const QUuid& id, SnapshotResult result)
{
    std::lock_guard lock(m_lock);
    completeSnapshotLocked(id, std::move(result));
}

void LiveCameraCapture::completeSnapshotLocked(const QUuid& id, SnapshotResult result)
{
    if (!m_snapshot || m_snapshot->id != id)
        return; // completed another way already
    const auto request = std::exchange(m_snapshot, nullptr);
    // Resolving never resumes the waiter here: it continues through its own event loop.
    request->continuation.resolve(std::move(result));
}

QCoro::Task<LiveCameraCapture::SnapshotResult> LiveCameraCapture::takeSnapshot(double timeoutSeconds)
{
    const QUuid id = QUuid::createUuid();
    OneShot<SnapshotResult> done;
    {
        std::lock_guard lock(m_lock);
        if (!m_active || m_backgrounded)
            done.resolve(std::unexpected(CaptureFailure::cancelled()));
        else if (m_snapshot)
            done.resolve(std::unexpected(CaptureFailure(QStringLiteral("A snapshot is already in progress."))));
        else
            m_snapshot = std::make_shared<SnapshotRequest>(SnapshotRequest{id, done, false});
    }
    const auto delay = std::chrono::nanoseconds(static_cast<std::int64_t>(std::max(timeoutSeconds, 0.0) * 1e9));
    timeoutQueue().asyncAfter(delay, [weak = weak_from_this(), id] {
        if (const auto self = weak.lock())
            self->completeSnapshot(id, std::unexpected(CaptureFailure(
                                           QStringLiteral("No complete camera image arrived before the snapshot timed out."))));
    });
    co_return co_await done;
}

void LiveCameraCapture::cancelSnapshot()
{
    std::lock_guard lock(m_lock);
    if (m_snapshot)
        completeSnapshotLocked(m_snapshot->id, std::unexpected(CaptureFailure(QStringLiteral("Snapshot cancelled."))));
}

QCoro::Task<LiveCameraCapture::RecordingResult> LiveCameraCapture::startRecording(
    const QUrl& url, CameraMovieRecorder::StartedHandler onStarted, CameraMovieRecorder::CompletionHandler onCompletion)
{
    LiveVideoFormat video;
    std::optional<LiveAudioFormat> audio;
    {
        std::lock_guard lock(m_lock);
        if (!m_active || m_backgrounded || m_recorder || !m_videoFormat)
            co_return std::unexpected(CaptureFailure(QStringLiteral("The camera is not ready to record.")));
        video = *m_videoFormat;
        audio = m_audioFormat;
    }
    // The recorder reports by name: only its own report makes this capture forget it.
    auto identity = std::make_shared<std::atomic<const CameraMovieRecorder*>>(nullptr);
    auto completion = [weak = weak_from_this(), identity, onCompletion = std::move(onCompletion)](CameraMovieRecorder::Result result) {
        if (const auto self = weak.lock())
            self->recordingFinished(identity->load());
        if (onCompletion)
            onCompletion(std::move(result));
    };
    auto made = CameraMovieRecorder::make(url, video, audio, std::move(onStarted), std::move(completion), m_recorderEnvironment);
    if (!made)
        co_return std::unexpected(made.error());
    const std::shared_ptr<CameraMovieRecorder> recorder = *made;
    identity->store(recorder.get());
    bool installed = false;
    {
        std::lock_guard lock(m_lock);
        if (m_active && !m_backgrounded && !m_recorder && m_videoFormat == video && m_audioFormat == audio) {
            m_recorder = recorder;
            installed = true;
        }
    }
    if (!installed)
        recorder->stop(QStringLiteral("The camera stream changed while recording was starting."));
    co_return {};
}

void LiveCameraCapture::stopRecording(const std::optional<QString>& reason)
{
    std::lock_guard lock(m_lock);
    if (m_recorder)
        m_recorder->stop(reason);
}

void LiveCameraCapture::recordingFinished(const CameraMovieRecorder* recorder)
{
    std::shared_ptr<CameraMovieRecorder> finished;
    {
        std::lock_guard lock(m_lock);
        if (recorder && m_recorder.get() == recorder)
            finished = std::exchange(m_recorder, nullptr);
    }
    // Released outside the lock: this may be the recorder's last owner.
}

bool LiveCameraCapture::hasRecorder() const
{
    std::lock_guard lock(m_lock);
    return m_recorder != nullptr;
}

void LiveCameraCapture::interrupted(const QString& reason)
{
    // A break in the stream ends a recording, which must be one continuous piece, and its reason
    // speaks of the recording. A waiting snapshot takes the next complete key frame instead: the
    // session resumes video at a key frame, and lost audio never touches a picture.
    std::lock_guard lock(m_lock);
    if (m_recorder)
        m_recorder->stop(reason);
}

void LiveCameraCapture::endStream(const QString& reason)
{
    std::lock_guard lock(m_lock);
    m_active = false;
    if (m_recorder)
        m_recorder->stop(reason);
    if (m_snapshot)
        completeSnapshotLocked(m_snapshot->id, std::unexpected(CaptureFailure(reason)));
}

void LiveCameraCapture::setBackgrounded(bool backgrounded)
{
    std::lock_guard lock(m_lock);
    m_backgrounded = backgrounded;
    if (!backgrounded)
        return;
    if (m_recorder)
        m_recorder->stop(QStringLiteral("Recording stopped when Orlentis entered the background."));
    if (m_snapshot)
        completeSnapshotLocked(m_snapshot->id,
                               std::unexpected(CaptureFailure(QStringLiteral("Snapshot cancelled when Orlentis entered the background."))));
}

} // namespace orlentis
