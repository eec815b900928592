#include "CameraAudio/LiveAudioActivityAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orlentis {

std::vector<LiveAudioActivitySample> LiveAudioActivityAnalyzer::analyze(const LiveDecodedAudioFrame& frame)
{
    const AudioStreamDescription& format = frame.format;
    const std::uint32_t channels = format.channelsPerFrame;
    if (format.formatID != AudioFormatID::linearPCM || format.bitsPerChannel != 16
        || format.formatFlags != kLinearPCMFlagsSignedPacked || !std::isfinite(format.sampleRate)
        || format.sampleRate <= 0 || channels == 0 || format.bytesPerFrame != 2 * channels)
        return {};

    if (m_energy.size() != channels)
        m_energy.assign(channels, 0.0);
    const std::int64_t frameCount = std::min<std::int64_t>(frame.data.size() / (2 * channels), frame.frameCount);
    const std::int64_t window = std::max<std::int64_t>(static_cast<std::int64_t>(format.sampleRate * 0.1), 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data.constData());

    std::vector<LiveAudioActivitySample> samples;
    for (std::int64_t index = 0; index < frameCount; ++index) {
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            const std::size_t offset = (static_cast<std::size_t>(index) * channels + channel) * 2;
            const auto value = static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
            const double normalized = value / 32768.0;
            m_energy[channel] += normalized * normalized;
        }
        if (++m_accumulatedFrames < window)
            continue;
        const double meanSquare = *std::max_element(m_energy.begin(), m_energy.end()) / static_cast<double>(m_accumulatedFrames);
        const double level = std::max(10.0 * std::log10(std::max(meanSquare, 1e-12)), kFloorDB);
        const double offsetSeconds = static_cast<double>(index + 1 - frameCount) / format.sampleRate;
        const auto time = frame.receivedAt
            + std::chrono::duration_cast<nimbra::MonotonicClock::Duration>(std::chrono::duration<double>(offsetSeconds));
        samples.push_back(makeSample(time, level));
        std::fill(m_energy.begin(), m_energy.end(), 0.0);
        m_accumulatedFrames = 0;
    }
    return samples;
}

LiveAudioActivitySample LiveAudioActivityAnalyzer::makeSample(nimbra::MonotonicClock::TimePoint time, double levelDB)
{
    m_levels.push_back(levelDB);
    if (m_levels.size() > kHistoryWindows)
        m_levels.erase(m_levels.begin(), m_levels.end() - kHistoryWindows);
    ++m_windowCount;

    std::vector<double> sorted = m_levels;
    std::sort(sorted.begin(), sorted.end());
    const double lowerQuintile = sorted[(sorted.size() - 1) / 5];
    if (!m_background || m_windowCount < kCalibrationWindows)
        m_background = lowerQuintile;
    else
        *m_background += std::clamp(lowerQuintile - *m_background, -0.6, 0.025);

    const double target = std::clamp((levelDB - *m_background - 3.0) / 24.0, 0.0, 1.0);
    m_envelope = std::max(target, m_envelope * kEnvelopeDecay);
    return LiveAudioActivitySample{time, levelDB, *m_background, m_envelope, m_windowCount < kCalibrationWindows};
}

} // namespace orlentis
