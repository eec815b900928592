#include "AttachedCameras/SyntheticMicrophone.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace orlentis {

SyntheticMicrophone::SyntheticMicrophone(std::int64_t sampleRate, std::int64_t channels)
    : m_sampleRate(sampleRate), m_channels(channels)
{
}

SyntheticMicrophone::~SyntheticMicrophone()
{
    stop();
}

std::expected<void, OrlentisError> SyntheticMicrophone::start(SampleHandler onSample)
{
    std::lock_guard control(m_controlMutex);
    if (m_thread.joinable())
        return std::unexpected(OrlentisError::failed(QStringLiteral("The microphone is in use or unavailable.")));
    m_stopping = false;
    m_thread = std::thread([this, onSample = std::move(onSample)] {
        const std::int64_t framesPerRun = m_sampleRate / 50;
        auto due = std::chrono::steady_clock::now();
        for (std::int64_t position = 0;; position += framesPerRun) {
            {
                std::unique_lock lock(m_mutex);
                if (m_wake.wait_until(lock, due, [this] { return m_stopping; }))
                    return;
            }
            AttachedAudioSample sample;
            sample.sampleRate = m_sampleRate;
            sample.channels = m_channels;
            sample.sampleFormat = AttachedSampleFormat::float32;
            sample.data.resize(framesPerRun * m_channels * qsizetype(sizeof(float)));
            auto* out = reinterpret_cast<float*>(sample.data.data());
            for (std::int64_t frame = 0; frame < framesPerRun; ++frame) {
                const double t = double(position + frame) / double(m_sampleRate);
                const auto value = float(0.5 * std::sin(2 * std::numbers::pi * 440 * t));
                for (std::int64_t channel = 0; channel < m_channels; ++channel)
                    *out++ = value;
            }
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(due.time_since_epoch()).count();
            sample.presentationTime = {micros, 1'000'000};
            onSample(std::move(sample));
            due += std::chrono::milliseconds(20);
        }
    });
    return {};
}

void SyntheticMicrophone::stop()
{
    std::lock_guard control(m_controlMutex);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace orlentis
