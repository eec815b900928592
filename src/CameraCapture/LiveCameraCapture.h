#pragma once

#include "CameraCapture/CameraMovieRecorder.h"
#include "CameraCapture/CaptureFailure.h"
#include "LiveStreaming/LiveMediaCaptureSink.h"
#include "LiveStreaming/OneShot.h"
#include "Models/CameraSnapshot.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// The capture sink of one live stream: keeps its latest formats, feeds a running recording, and
// turns the next complete key frame into a full-size JPEG, decoded one at a time for all cameras on
// "Orlentis.FullResolutionSnapshots". A new one serves each stream.
class LiveCameraCapture final : public LiveMediaCaptureSink, public std::enable_shared_from_this<LiveCameraCapture> {
public:
    using SnapshotResult = std::expected<CameraSnapshot, CaptureFailure>;
    using RecordingResult = std::expected<void, CaptureFailure>;

    static std::shared_ptr<LiveCameraCapture> make(MovieRecorderEnvironment recorderEnvironment = {});

    // From the stream's thread.
    void receive(const LiveStreamEvent::Payload& payload) override;
    // Stops a running recording with the reason; a waiting snapshot goes on waiting.
    void interrupted(const QString& reason) override;

    // The stream ended for good: payloads are ignored from now on, a recording stops and a waiting
    // snapshot fails, both with the reason.
    void endStream(const QString& reason);
    void setBackgrounded(bool backgrounded);

    // The first key frame after the call while a video format is known, at its full size. The
    // awaiting thread must run an event loop: the result arrives through it.
    QCoro::Task<SnapshotResult> takeSnapshot(double timeoutSeconds);
    // Gives up a waiting snapshot ("Snapshot cancelled.").
    void cancelSnapshot();

    // Starts a recorder on the stream's current formats. It reports through `onCompletion`, on its
    // own queue; by then this capture has already forgotten it.
    QCoro::Task<RecordingResult> startRecording(const QUrl& url, CameraMovieRecorder::StartedHandler onStarted,
                                                CameraMovieRecorder::CompletionHandler onCompletion);
    void stopRecording(const std::optional<QString>& reason);
    // Forgets the recorder when it is still the installed one; an older recorder's report leaves a
    // newer recording alone.
    void recordingFinished(const CameraMovieRecorder* recorder);
    bool hasRecorder() const;

private:
    struct SnapshotRequest {
        QUuid id;
        OneShot<SnapshotResult> continuation;
        bool decoding = false;
    };

    explicit LiveCameraCapture(MovieRecorderEnvironment recorderEnvironment);
    void admitSnapshot(const LiveVideoFrame& frame);
    void completeSnapshot(const QUuid& id, SnapshotResult result);
    void completeSnapshotLocked(const QUuid& id, SnapshotResult result);
    void decode(std::shared_ptr<SnapshotRequest> request, LiveVideoFrame frame, LiveVideoFormat format,
                nimbra::Date capturedAt, std::int64_t bytes);

    const MovieRecorderEnvironment m_recorderEnvironment;
    mutable std::mutex m_lock;
    std::optional<LiveVideoFormat> m_videoFormat;
    std::optional<LiveAudioFormat> m_audioFormat;
    std::shared_ptr<CameraMovieRecorder> m_recorder;
    bool m_active = true;
    bool m_backgrounded = false;
    std::shared_ptr<SnapshotRequest> m_snapshot;
};

} // namespace orlentis
