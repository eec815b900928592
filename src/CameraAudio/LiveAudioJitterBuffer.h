#pragma once

#include "LiveStreaming/LiveAudioFrame.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace orlentis {

struct LiveAudioJitterBufferConfiguration {
    double initialTargetSeconds = 0;
    double minimumTargetSeconds = 0;
    double maximumTargetSeconds = 0.768;
    double maximumGrowthFrames = 1; // kept as configured; one underrun grows the target by one frame
    double maximumBufferedSeconds = 2.0;

    bool operator==(const LiveAudioJitterBufferConfiguration&) const = default;
};

struct LiveAudioJitterBufferDiagnostics {
    std::int64_t insertedFrames = 0;
    std::int64_t releasedFrames = 0;
    std::int64_t droppedDuplicateFrames = 0;
    std::int64_t droppedDuplicateSequenceFrames = 0;
    std::int64_t droppedDuplicatePresentationFrames = 0;
    std::int64_t droppedLateFrames = 0;
    std::int64_t droppedLateSequenceFrames = 0;
    std::int64_t droppedLatePresentationFrames = 0;
    std::int64_t droppedOverflowFrames = 0;
    std::int64_t rebufferCount = 0;
    std::int64_t resynchronizations = 0;
    double targetSeconds = 0;
    double bufferedSeconds = 0;
    std::int64_t bufferedFrames = 0;
    bool isRebuffering = true;

    QString description() const;
    bool operator==(const LiveAudioJitterBufferDiagnostics&) const = default;
};

// Orders encoded audio frames by RTP sequence number (presentation time without one), drops
// duplicates, late frames and the oldest frames beyond the buffered maximum, and releases what
// exceeds the target. After an underrun it holds everything until target plus one frame is
// buffered. A value owned and mutated on its owner's queue only.
class LiveAudioJitterBuffer {
public:
    // Consecutive late frames after which the source is taken to have restarted (a new sequence
    // or timeline) and the buffer follows it instead of dropping everything from then on.
    static constexpr int kResynchronizeAfterLateFrames = 5;

    explicit LiveAudioJitterBuffer(const LiveAudioJitterBufferConfiguration& configuration = {});

    // The frames now due for decoding, earliest first.
    std::vector<LiveAudioFrame> insert(const LiveAudioFrame& frame);
    void requestRebuffer(const QString& reason, std::optional<MediaTime> frameDuration);
    bool relaxTarget(std::optional<MediaTime> frameDuration);
    void reset();

    double targetSeconds() const { return m_currentTargetSeconds; }
    LiveAudioJitterBufferDiagnostics diagnostics() const;
    const LiveAudioJitterBufferConfiguration& configuration() const { return m_configuration; }

    static double playbackDurationSeconds(const LiveAudioFrame& frame);
    static bool isOrderedBefore(const LiveAudioFrame& a, const LiveAudioFrame& b);

private:
    enum class Lateness { onTime, bySequence, byPresentation };
    Lateness lateness(const LiveAudioFrame& frame) const;
    bool isDuplicate(const LiveAudioFrame& frame);
    double bufferedSeconds() const;
    std::vector<LiveAudioFrame> releaseReadyFrames();

    LiveAudioJitterBufferConfiguration m_configuration;
    std::vector<LiveAudioFrame> m_frames;
    double m_currentTargetSeconds = 0;
    bool m_isRebuffering = true;
    std::optional<std::uint16_t> m_lastReleasedSequenceNumber;
    std::optional<MediaTime> m_lastReleasedEndTime;
    int m_consecutiveLateFrames = 0;
    LiveAudioJitterBufferDiagnostics m_counters;
};

} // namespace orlentis
