#pragma once

#include "AttachedCameras/AttachedAudioConverter.h"
#include "AttachedCameras/AttachedCaptureBackend.h"
#include "AttachedCameras/AttachedVideoEncoder.h"
#include "LiveStreaming/LivePayloadDelivery.h"
#include "LiveStreaming/LiveStreamSession.h"
#include "LiveStreaming/LiveStreamStatus.h"
#include "Models/AttachedCameraReference.h"
#include "Models/OrlentisError.h"
#include "NimbraCore/SerialQueue.h"

#include <atomic>
#include <memory>
#include <optional>

namespace orlentis {

// A camera attached to this computer as a live source: captures it (and, when the reference
// asks, the default microphone), encodes the pictures to H.264 and converts the microphone to
// 16-bit PCM.
//
// Thread rule: everything from configuration to teardown runs on the queue
// "Orlentis.AttachedCamera": capture threads only post their samples there, so video and audio
// reach the sinks and the stream from that one thread, in order. The session must not be
// destroyed from a sink callback.
class AttachedCameraSession final : public LiveStreamSession {
public:
    static constexpr std::size_t kEventCapacity = 120;
    // Pictures waiting for the encoder; later ones are dropped as late, like a capture output
    // that discards late frames.
    static constexpr int kMaximumPendingPictures = 3;
    static constexpr int kMaximumPendingAudioRuns = 50;

    explicit AttachedCameraSession(AttachedCameraReference reference,
                                   std::shared_ptr<AttachedCaptureBackend> backend = nullptr);
    ~AttachedCameraSession() override;

    std::shared_ptr<LiveEventStream> events() const override { return m_delivery.stream(); }
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    void cancelImmediately(const QString& reason) override;
    void setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink) override { m_delivery.setCaptureSink(std::move(sink)); }
    void setVideoSink(std::shared_ptr<LiveVideoFrameSink> sink) override { m_delivery.setVideoSink(std::move(sink)); }

private:
    struct CaptureChoice {
        std::shared_ptr<AttachedCaptureDevice> device;
        AttachedCaptureDeviceFormat format;
        int frameRate = 30;
    };

    void startCapture();
    std::expected<CaptureChoice, OrlentisError> configureCapture();
    void attachMicrophone();
    void handleVideoSample(AttachedVideoSample sample);
    void handleAudioSample(AttachedAudioSample sample);
    void fail(const QString& message);
    void fail(const OrlentisError& error);
    void finish(const LiveStreamStatus& failure);
    void tearDown();

    const AttachedCameraReference m_reference;
    const std::shared_ptr<AttachedCaptureBackend> m_backend;
    LivePayloadDelivery m_delivery; // its cancel flag is the session's: set once, never cleared

    std::atomic<int> m_pendingPictures{0};
    std::atomic<int> m_pendingAudioRuns{0};

    // Queue only.
    std::shared_ptr<AttachedCaptureDevice> m_device;
    std::shared_ptr<AttachedMicrophone> m_microphone;
    std::unique_ptr<AttachedVideoEncoder> m_encoder;
    AttachedAudioConverter m_audioConverter;
    bool m_audioSessionActive = false;
    std::optional<LiveAudioFormat> m_lastAudioFormat;
    std::optional<MediaTime> m_origin;
    bool m_started = false;
    bool m_hasVideo = false;
    bool m_reportedAudioError = false;

    // Last, so it is destroyed first: work still queued then runs while the rest is intact.
    nimbra::SerialQueue m_queue{QStringLiteral("Orlentis.AttachedCamera")};
};

} // namespace orlentis
