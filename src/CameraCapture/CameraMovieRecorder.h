#pragma once

#include "CameraCapture/CaptureBufferBudget.h"
#include "CameraCapture/CaptureFailure.h"
#include "CameraCapture/CaptureFiles.h"
#include "CameraCapture/RecordedMovie.h"
#include "LiveStreaming/LiveStreamEvent.h"
#include "LiveStreaming/MediaTime.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/SerialQueue.h"

#include <QUrl>

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

class LiveAudioFrameDecoder;

// What tests replace in a recorder: the clock of every timeout, the free-storage reader, the byte
// budget. Empty members take the real ones.
struct MovieRecorderEnvironment {
    std::shared_ptr<nimbra::MonotonicClock> clock;
    CaptureFiles::CapacityReader capacity;
    CaptureBufferBudget* budget = nullptr;
};

// Writes one recording of a live stream into an MP4 file: the camera's video copied unchanged
// from the first key frame, AAC copied, other audio encoded to AAC. Payloads wait in bounded
// queues and are written on the recorder's own queue "Orlentis.MovieRecorder"; a watch runs ten
// times a second. The outcome is reported exactly once, on that queue: the saved movie (maybe with
// a warning), or a failure, in which case the file is removed.
//
// The recorder is kept alive by its owner and by every work item on its queue, so it is often
// destroyed on its own queue's thread.
class CameraMovieRecorder final : public std::enable_shared_from_this<CameraMovieRecorder> {
public:
    using Result = std::expected<RecordedMovie, CaptureFailure>;
    using StartedHandler = std::function<void()>;
    using CompletionHandler = std::function<void(Result)>;

    static constexpr std::int64_t kMaximumQueuedPayloads = 256;
    static constexpr std::int64_t kMaximumQueuedBytes = 8'388'608;
    static constexpr std::int64_t kPayloadOverhead = 256;
    static constexpr std::int64_t kMinimumFreeStorage = 67'108'864;
    static constexpr std::chrono::milliseconds kWatchInterval{100};
    static constexpr std::chrono::seconds kKeyFrameTimeout{15};
    static constexpr std::chrono::seconds kVideoStallTimeout{10};
    static constexpr std::chrono::seconds kBacklogLimit{2};
    static constexpr std::chrono::seconds kStorageCheckInterval{2};
    static constexpr std::chrono::seconds kFinishingTimeout{3};

    using Environment = MovieRecorderEnvironment;

    // Ready to record: the watch runs, nothing is written before the first key frame. The file
    // is created here, exclusively and private to the user.
    static std::expected<std::shared_ptr<CameraMovieRecorder>, CaptureFailure>
    make(const QUrl& url, const LiveVideoFormat& videoFormat, const std::optional<LiveAudioFormat>& audioFormat,
         StartedHandler onStarted, CompletionHandler onCompletion, Environment environment = {});

    ~CameraMovieRecorder();
    CameraMovieRecorder(const CameraMovieRecorder&) = delete;
    CameraMovieRecorder& operator=(const CameraMovieRecorder&) = delete;

    // Every payload of the stream, in order, from the stream's thread; never waits on writing.
    void receive(const LiveStreamEvent::Payload& payload);
    // Finish and keep what was recorded; only the first stop of any kind counts, its reason
    // becomes the warning.
    void stop(const std::optional<QString>& reason);

    const QUrl& url() const { return m_url; }

private:
    struct Pending {
        LiveStreamEvent::Payload payload;
        std::int64_t bytes = 0;
        nimbra::MonotonicClock::TimePoint acceptedAt;
    };
    struct Muxer;

    CameraMovieRecorder(const QUrl& url, const LiveVideoFormat& videoFormat,
                        const std::optional<LiveAudioFormat>& audioFormat, StartedHandler onStarted,
                        CompletionHandler onCompletion, Environment environment);
    std::expected<void, CaptureFailure> setUp();
    void scheduleTick();

    void admit(const LiveStreamEvent::Payload& payload, std::int64_t bytes);
    void requestStop(const std::optional<QString>& reason);
    void requestStopLocked(const std::optional<QString>& reason);

    void enqueue(Pending pending);
    void finish(const std::optional<QString>& reason);
    void drain();
    void drainAudio(bool& stopDraining);
    void tick();
    std::expected<void, CaptureFailure> writeVideo(const LiveVideoFrame& frame, MediaTime duration);
    std::expected<void, CaptureFailure> writeAudio(const LiveAudioFrame& frame);
    std::expected<void, CaptureFailure> writeHeldAudio(bool finishing);
    // An audio fault once video is in the movie ends the recording and keeps it.
    void audioFault(const QString& message);
    void finalize();
    void complete();
    void fail(const QString& message);
    void releaseReservation(const Pending& pending);
    void discardPending();
    QString writerFailureMessage(int status) const;

    const QUrl m_url;
    const LiveVideoFormat m_videoFormat;
    const std::optional<LiveAudioFormat> m_audioFormat;
    const Environment m_environment;
    std::unique_ptr<nimbra::SerialQueue> m_queue;

    std::mutex m_lock; // guards the next three
    bool m_accepting = true;
    std::int64_t m_reservedBytes = 0;
    std::int64_t m_reservedCount = 0;

    // Everything below is used on the queue only.
    StartedHandler m_onStarted;
    CompletionHandler m_onCompletion;
    std::unique_ptr<Muxer> m_muxer;
    std::unique_ptr<LiveAudioFrameDecoder> m_audioDecoder;
    std::deque<Pending> m_videos;
    std::deque<Pending> m_audios;
    std::optional<Pending> m_lastVideo;
    std::optional<MediaTime> m_origin;
    std::optional<MediaTime> m_lastAudioTime;
    MediaTime m_videoDuration{1, 30};
    MediaTime m_videoEnd{0, 1};
    std::int64_t m_videoCount = 0;
    std::int64_t m_audioCount = 0;
    bool m_audioStopped = false;
    std::optional<QString> m_warning;
    std::optional<nimbra::MonotonicClock::TimePoint> m_finishingAt;
    bool m_completed = false;
    bool m_finalizing = false;
    nimbra::MonotonicClock::TimePoint m_createdAt;
    nimbra::MonotonicClock::TimePoint m_lastVideoAt;
    nimbra::MonotonicClock::TimePoint m_lastDiskCheck;
    nimbra::SerialQueue::Cancellable m_timer;
};

} // namespace orlentis
