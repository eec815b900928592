#pragma once

#include "AttachedCameras/AttachedMicrophone.h"

#include <QAudioDevice>

#include <memory>
#include <mutex>

class QObject;
class QThread;

namespace orlentis {

// The default microphone through Qt Multimedia (PulseAudio or PipeWire below it). The audio
// source lives on a thread of its own with an event loop, which reads and delivers the samples.
class QtMicrophone final : public AttachedMicrophone {
public:
    // The system's default input, or nullptr when there is none.
    static std::shared_ptr<QtMicrophone> defaultInput();

    explicit QtMicrophone(QAudioDevice device);
    ~QtMicrophone() override;

    std::expected<void, OrlentisError> start(SampleHandler onSample) override;
    void stop() override;

private:
    void stopLocked();

    QAudioDevice m_device;
    std::mutex m_mutex;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr; // lives on m_thread
};

} // namespace orlentis
