#pragma once

#include "CameraAudio/LiveDecodedAudioFrame.h"
#include "NimbraCore/Clock.h"

#include <optional>
#include <vector>

namespace orlentis {

struct LiveAudioActivitySample {
    nimbra::MonotonicClock::TimePoint time{}; // end of the window
    double levelDB = -96;                     // dBFS of the loudest channel, at least -96
    double backgroundDB = -96;
    double activity = 0;                      // 0 to 1
    bool isCalibrating = true;

    bool operator==(const LiveAudioActivitySample&) const = default;
};

// Cuts decoded PCM into 100 ms windows, levels each in dBFS, tracks the scene's background level
// (the lower quintile of the last 300 windows, followed slowly upwards and faster downwards) and
// derives an activity envelope from the level above it.
class LiveAudioActivityAnalyzer {
public:
    static constexpr int kCalibrationWindows = 30;
    static constexpr std::size_t kHistoryWindows = 300;
    static constexpr double kFloorDB = -96;
    static constexpr double kEnvelopeDecay = 0.7514772930752859; // e^(-2/7) per window

    // Samples of the windows this frame closes; nothing for PCM other than interleaved s16.
    std::vector<LiveAudioActivitySample> analyze(const LiveDecodedAudioFrame& frame);
    LiveAudioActivitySample makeSample(nimbra::MonotonicClock::TimePoint time, double levelDB);

    std::optional<double> background() const { return m_background; }
    double envelope() const { return m_envelope; }
    int windowCount() const { return m_windowCount; }
    std::int64_t accumulatedFrames() const { return m_accumulatedFrames; }

private:
    std::vector<double> m_energy;
    std::int64_t m_accumulatedFrames = 0;
    std::vector<double> m_levels;
    std::optional<double> m_background;
    double m_envelope = 0;
    int m_windowCount = 0;
};

} // namespace orlentis
