#pragma once

#include "CameraAutomation/CameraActionFailure.h"
#include "CameraCapture/LiveCameraCapture.h"
#include "CameraEvents/EventCaptureCancellation.h"
#include "CameraEvents/EventMediaSink.h"
#include "LiveStreaming/LiveStreamSession.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>
#include <memory>

namespace orlentis {

// The live media of one automatic capture run: its own session with a fresh capture behind an
// `EventMediaSink`, and a watch over the session's events for failures. Made by the capture's
// open step, used by one run, ended by `stop()`. Main thread, apart from the sink.
class EventMediaStream {
public:
    static constexpr const char* kStreamStoppedText = "The automatic capture stream stopped.";
    static constexpr const char* kFinishedText = "The automatic capture finished.";
    static constexpr const char* kNoVideoFormatText = "The camera did not provide a video format before recording timed out.";

    using Waited = std::expected<void, CameraActionFailure>;

    EventMediaStream(std::shared_ptr<LiveStreamSession> session, bool includeAudio,
                     MovieRecorderEnvironment recorderEnvironment = {});
    ~EventMediaStream();
    EventMediaStream(const EventMediaStream&) = delete;
    EventMediaStream& operator=(const EventMediaStream&) = delete;

    const std::shared_ptr<LiveCameraCapture>& capture() const { return m_capture; }
    const std::shared_ptr<EventMediaSink>& sink() const { return m_sink; }

    // Registers the sink, then watches the events, then starts the session: nothing is missed.
    void start();
    // Returns once a video format arrived (it wins over a failure reported after it); fails with
    // the stream's failure, the time-out, or the run's cancellation.
    QCoro::Task<Waited> waitForVideo(double timeoutSeconds, std::shared_ptr<EventCaptureCancellation> cancellation);
    // Detaches and ends the capture and stops the session. The end of the session's events that
    // follows is not reported as a failure.
    QCoro::Task<> stop();

private:
    std::shared_ptr<LiveCameraCapture> m_capture;
    std::shared_ptr<LiveStreamSession> m_session;
    std::shared_ptr<EventMediaSink> m_sink;
    std::shared_ptr<bool> m_watchStopped;
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace orlentis
