#pragma once

#include "CameraAudio/LiveAudioPlaybackSink.h"
#include "CameraPlayback/PlaybackAudioSink.h"
#include "LiveStreaming/LiveApplicationAudioSession.h"
#include "LiveStreaming/LiveAudioFormat.h"
#include "LiveStreaming/LiveAudioFrame.h"
#include "Models/OrlentisError.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/SerialQueue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// The audio end of one camera's playback. Plays only the current session's audio, only while the
// user wants audio and the view is presented, only under a playback lease of the application
// audio session and only for playable codecs. Makes its sink lazily and rebuilds it on request of
// the health check or the audio session; reports sink problems tagged with the session number.
// Every operation runs synchronously on "Orlentis.PlaybackAudioOutput" (inline when already there).
class LivePlaybackAudioOutput {
public:
    using MakeSink = std::function<std::shared_ptr<PlaybackAudioSink>()>;
    using AcquireSession = std::function<std::expected<std::unique_ptr<PlaybackAudioLease>, OrlentisError>(
        LiveApplicationAudioSession::EventHandler handler)>;
    using EventHandler = std::function<void(const LiveAudioPlaybackSinkEvent& event, std::int64_t sessionID)>;
    // Whether the system offers any audio output device now.
    using HasOutputDevice = std::function<bool()>;

    static constexpr std::chrono::seconds kRecoveryInterval{2};
    static inline const QString kPausedMessage =
        QStringLiteral("Audio is paused. Enable audio again after the interruption to resume.");
    static inline const QString kNoOutputDeviceMessage = QStringLiteral("No audio output device is available.");
    // Rebuilds without an output device before the output gives up until the device list changes
    // or audio is enabled again.
    static constexpr int kMaximumAttemptsWithoutDevice = 3;

    static std::shared_ptr<LivePlaybackAudioOutput> make(MakeSink makeSink, AcquireSession acquireSession,
                                                         std::shared_ptr<nimbra::MonotonicClock> clock
                                                         = nimbra::MonotonicClock::system(),
                                                         HasOutputDevice hasOutputDevice = {});
    // The default audio device under the application audio session.
    static std::shared_ptr<LivePlaybackAudioOutput> makeStandard();
    ~LivePlaybackAudioOutput();

    void setEventHandler(EventHandler handler);
    void beginSession(std::int64_t sessionID);
    void endSession(const QString& reason);
    std::expected<void, OrlentisError> update(const LiveAudioFormat& format, std::int64_t sessionID);
    void enqueue(const LiveAudioFrame& frame, std::int64_t sessionID);
    std::expected<void, OrlentisError> setAudioPlaybackEnabled(bool enabled);
    std::expected<void, OrlentisError> setPresentationActive(bool active, const QString& reason);
    void setVolume(float volume);
    // Rebuilds a missing or failing sink, at most once every two seconds; without an output
    // device only a few times, then it reports kNoOutputDeviceMessage once and waits.
    void recoverIfNeeded(nimbra::MonotonicClock::TimePoint now);
    // The system's output devices changed: an output that gave up tries again.
    void outputDevicesChanged();
    bool allowsPlayback();
    // Replaces the sink now (audio stopped arriving although the session goes on); a failure is
    // reported as a sink event.
    void rebuild(const QString& reason);

    static bool isPlayable(const LiveAudioFormat& format) { return format.codec.isRenderable(); }

private:
    LivePlaybackAudioOutput(MakeSink makeSink, AcquireSession acquireSession,
                            std::shared_ptr<nimbra::MonotonicClock> clock, HasOutputDevice hasOutputDevice);

    template <typename F>
    auto onQueue(F&& work)
    {
        return m_queue.syncResult(std::forward<F>(work));
    }

    void stopSink(const QString& reason);
    void releasePlayback(const QString& reason);
    std::expected<void, OrlentisError> configureIfNeeded();
    void report(const QString& message);
    void handleSessionEvent(const LiveAudioSessionEvent& event);
    void handleSinkEvent(const LiveAudioPlaybackSinkEvent& event, std::uint64_t generation);

    nimbra::SerialQueue m_queue{QStringLiteral("Orlentis.PlaybackAudioOutput")};
    MakeSink m_makeSink;
    AcquireSession m_acquireSession;
    std::shared_ptr<nimbra::MonotonicClock> m_clock;
    HasOutputDevice m_hasOutputDevice;
    int m_attemptsWithoutDevice = 0;
    bool m_gaveUpWithoutDevice = false;
    std::optional<std::int64_t> m_sessionID;
    std::optional<LiveAudioFormat> m_audioFormat;
    std::shared_ptr<PlaybackAudioSink> m_sink;
    std::unique_ptr<PlaybackAudioLease> m_lease;
    std::uint64_t m_leaseGeneration = 0;
    std::uint64_t m_sinkGeneration = 0;
    bool m_audioPlaybackEnabled = false;
    bool m_presentationActive = true;
    float m_volume = 1.0f;
    std::optional<nimbra::MonotonicClock::TimePoint> m_lastConfigureAttempt;
    EventHandler m_eventHandler;
    // Handlers on other threads check it instead of holding the output: a reference they held
    // could make its last release, and so its destruction, happen on its own queue.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

// When media last arrived, written by the session's media paths and read by the health check.
class LivePlaybackFrameActivity {
public:
    using TimePoint = nimbra::MonotonicClock::TimePoint;
    struct Instants {
        std::optional<TimePoint> lastVideoFrameAt;
        std::optional<TimePoint> lastAudioFrameAt;
        std::optional<TimePoint> streamingBeganAt;
    };

    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_instants = {};
        m_videoIntervals = {};
        m_videoIntervalCount = 0;
    }
    void setLastVideoFrameAt(TimePoint at)
    {
        std::lock_guard lock(m_mutex);
        if (m_instants.lastVideoFrameAt && at > *m_instants.lastVideoFrameAt)
            m_videoIntervals[m_videoIntervalCount++ % m_videoIntervals.size()] = at - *m_instants.lastVideoFrameAt;
        m_instants.lastVideoFrameAt = at;
    }
    // The camera's own pace: the median of the last few gaps between its pictures, so a freeze or
    // a burst among them does not move it. None before two gaps were seen.
    std::optional<std::chrono::nanoseconds> typicalVideoInterval() const
    {
        std::lock_guard lock(m_mutex);
        const std::size_t count = std::min(m_videoIntervalCount, m_videoIntervals.size());
        if (count < 2)
            return std::nullopt;
        std::array<std::chrono::nanoseconds, kPaceSamples> sorted = m_videoIntervals;
        std::sort(sorted.begin(), sorted.begin() + std::ptrdiff_t(count));
        return sorted[count / 2];
    }
    void setLastAudioFrameAt(TimePoint at)
    {
        std::lock_guard lock(m_mutex);
        m_instants.lastAudioFrameAt = at;
    }
    void setStreamingBeganAt(TimePoint at)
    {
        std::lock_guard lock(m_mutex);
        m_instants.streamingBeganAt = at;
    }
    Instants instants() const
    {
        std::lock_guard lock(m_mutex);
        return m_instants;
    }

private:
    static constexpr std::size_t kPaceSamples = 9;
    mutable std::mutex m_mutex;
    Instants m_instants;
    std::array<std::chrono::nanoseconds, kPaceSamples> m_videoIntervals{};
    std::size_t m_videoIntervalCount = 0;
};

} // namespace orlentis
