#include "CameraEvents/EventMediaStream.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace orlentis {

namespace {

QCoro::Task<> startSession(std::shared_ptr<LiveStreamSession> session)
{
    co_await session->start();
}

// Reads the session's events on the main thread. Media reach the capture through the sink; here
// only the failure and an unasked end matter.
QCoro::Task<> watchEvents(std::shared_ptr<LiveEventStream> events, std::shared_ptr<EventMediaSink> sink,
                          std::shared_ptr<bool> stopped)
{
    for (;;) {
        auto event = co_await events->next();
        if (*stopped)
            co_return;
        if (!event) {
            sink->reportEnded(QString::fromUtf8(EventMediaStream::kStreamStoppedText));
            co_return;
        }
        if (const auto* status = std::get_if<LiveStreamStatus>(&event->payload);
            status && status->kind == LiveStreamStatus::Kind::failed)
            sink->reportFailure(status->message);
    }
}

} // namespace

EventMediaStream::EventMediaStream(std::shared_ptr<LiveStreamSession> session, bool includeAudio,
                                   MovieRecorderEnvironment recorderEnvironment)
    : m_capture(LiveCameraCapture::make(std::move(recorderEnvironment)))
    , m_session(std::move(session))
    , m_sink(std::make_shared<EventMediaSink>(m_capture, includeAudio))
{
}

EventMediaStream::~EventMediaStream() = default;

void EventMediaStream::start()
{
    if (m_started)
        return;
    m_started = true;
    m_session->setCaptureSink(m_sink);
    // The watch holds its own flag: the stream may be gone before the session's events end.
    auto stopped = std::make_shared<bool>(false);
    m_watchStopped = stopped;
    watchEvents(m_session->events(), m_sink, stopped);
    startSession(m_session);
}

QCoro::Task<EventMediaStream::Waited> EventMediaStream::waitForVideo(double timeoutSeconds,
                                                                     std::shared_ptr<EventCaptureCancellation> cancellation)
{
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    const auto sink = m_sink;
    for (;;) {
        if (sink->hasVideo())
            co_return Waited{};
        if (const auto message = sink->errorMessage())
            co_return std::unexpected(CameraActionFailure(CameraAutomationError(*message)));
        if (cancellation && cancellation->isCancelled())
            co_return std::unexpected(CameraActionFailure::cancelled());
        if (std::chrono::steady_clock::now() >= deadline)
            co_return std::unexpected(CameraActionFailure(CameraAutomationError(QString::fromUtf8(kNoVideoFormatText))));
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

QCoro::Task<> EventMediaStream::stop()
{
    if (m_stopped)
        co_return;
    m_stopped = true;
    if (m_watchStopped)
        *m_watchStopped = true;
    const auto session = m_session;
    const auto capture = m_capture;
    const QString finished = QString::fromUtf8(kFinishedText);
    session->setCaptureSink(nullptr);
    capture->endStream(finished);
    co_await session->stop();
    session->cancelImmediately(finished);
}

} // namespace orlentis
