#pragma once

#include "AttachedCameras/AttachedMicrophone.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orlentis {

// A microphone that hears a 440 Hz sine, delivered in real time in 20 ms runs of 32-bit float
// samples, for tests and for machines without a microphone.
class SyntheticMicrophone final : public AttachedMicrophone {
public:
    explicit SyntheticMicrophone(std::int64_t sampleRate = 48'000, std::int64_t channels = 1);
    ~SyntheticMicrophone() override;

    std::expected<void, OrlentisError> start(SampleHandler onSample) override;
    void stop() override;

private:
    const std::int64_t m_sampleRate;
    const std::int64_t m_channels;
    std::mutex m_controlMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace orlentis
