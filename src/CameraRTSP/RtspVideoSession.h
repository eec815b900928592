#pragma once

#include "CameraRTSP/RtspRtpBehavior.h"
#include "CameraRTSP/RtspSessionEngine.h"
#include "LiveStreaming/LiveStreamSession.h"
#include "Models/CameraTransportMode.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace orlentis {

// A live RTSP or RTSPS session with one camera stream. The protocol runs on a media thread of
// RtspMediaThreadPool; every entry point here posts to it and none waits on it, so the caller's
// thread (usually the main thread) never blocks on a camera.
class RtspVideoSession final : public LiveStreamSession {
public:
    static constexpr std::size_t kEventCapacity = 32;

    RtspVideoSession(const QString& streamURL, const QString& username, const QString& password,
                     RtspRtpBehavior rtpBehavior, std::optional<QByteArray> serverCertificate, bool requiresSRTP,
                     CameraTransportMode transport, std::chrono::milliseconds udpMediaTimeout);
    // For tests: every setting, including the request timeout.
    explicit RtspVideoSession(RtspSessionConfiguration configuration);
    ~RtspVideoSession() override;

    std::shared_ptr<LiveEventStream> events() const override;
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    void cancelImmediately(const QString& reason) override;
    void setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink) override;
    void setVideoSink(std::shared_ptr<LiveVideoFrameSink> sink) override;

    // The media transport in use; nothing before the video track was set up.
    std::optional<CameraTransportMode> negotiatedTransport() const;
    std::optional<LiveStreamReception> reception() const override;

private:
    std::shared_ptr<LivePayloadDelivery> m_delivery;
    std::shared_ptr<RtspSessionEngine> m_engine;
};

} // namespace orlentis
