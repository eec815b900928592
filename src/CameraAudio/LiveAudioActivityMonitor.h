#pragma once

#include "CameraAudio/LiveAudioActivityAnalyzer.h"
#include "CameraAudio/LiveAudioFrameDecoder.h"
#include "LiveStreaming/LiveAudioFrame.h"
#include "NimbraCore/SerialQueue.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orlentis {

struct LiveAudioActivitySnapshot {
    enum class Status { waiting, calibrating, active, unavailable, paused };
    Status status = Status::waiting;
    std::vector<LiveAudioActivitySample> samples; // oldest first, at most 120

    bool operator==(const LiveAudioActivitySnapshot&) const = default;
};

// Meters a camera's audio for the level histogram: decodes its own copy of the frames on
// "Orlentis.AudioActivity" and publishes the newest 120 window levels with a status. Every
// operation may be called from any thread and only takes the lock briefly; work queued before a
// restart carries an older revision and is discarded.
class LiveAudioActivityMonitor {
public:
    static constexpr int kMaximumPendingFrames = 8;
    static constexpr std::size_t kMaximumSamples = 120;

    LiveAudioActivityMonitor();
    ~LiveAudioActivityMonitor();
    LiveAudioActivityMonitor(const LiveAudioActivityMonitor&) = delete;
    LiveAudioActivityMonitor& operator=(const LiveAudioActivityMonitor&) = delete;

    void setEnabled(bool enabled);
    void setPresentationActive(bool active);
    void beginSession(std::int64_t sessionID);
    void endSession();
    void resetBackground();
    void markUnavailable(std::int64_t sessionID);
    LiveAudioActivitySnapshot currentSnapshot(nimbra::MonotonicClock::TimePoint now) const;
    void enqueue(const LiveAudioFrame& frame, std::int64_t sessionID);

    // Waits until the work queued so far has run.
    void sync();

private:
    void restartLocked();
    void resetAnalysis();
    void process(const LiveAudioFrame& frame, std::int64_t revision);
    void applySamples(const std::vector<LiveAudioActivitySample>& samples, std::int64_t revision);
    void finishFrame();

    mutable std::mutex m_lock;
    bool m_enabled = false;
    bool m_presentationActive = true;
    std::optional<std::int64_t> m_sessionID;
    std::int64_t m_revision = 0;
    int m_pendingFrames = 0;
    LiveAudioActivitySnapshot m_snapshot;

    // Queue only.
    LiveAudioFrameDecoder m_decoder;
    LiveAudioActivityAnalyzer m_analyzer;
    std::optional<LiveAudioFormat> m_format;
    std::optional<nimbra::MonotonicClock::TimePoint> m_lastFrameAt;

    // Last member: destroyed first, so work still queued runs while everything above is alive.
    std::unique_ptr<nimbra::SerialQueue> m_queue;
};

} // namespace orlentis
