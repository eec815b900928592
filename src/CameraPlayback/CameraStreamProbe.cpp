#include "CameraPlayback/CameraStreamProbe.h"

#include "CameraPlayback/StreamProbeSink.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoreApplication>

#include <cmath>

namespace orlentis {

namespace {

const nimbra::NimbraLogger& probeLogger()
{
    static const nimbra::NimbraLogger logger(QStringLiteral("StreamProbe"));
    return logger;
}

QCoro::Task<> startSession(std::shared_ptr<LiveStreamSession> session)
{
    co_await session->start();
}

// Ends the wait when the stream ends or fails first; other events are the sink's business.
QCoro::Task<> watchEvents(std::shared_ptr<LiveEventStream> events, std::shared_ptr<StreamProbeSink> sink)
{
    for (;;) {
        auto event = co_await events->next();
        if (!event) {
            sink->finish(std::unexpected(CameraStreamProbe::kEndedText));
            co_return;
        }
        if (const auto* status = std::get_if<LiveStreamStatus>(&event->payload);
            status && status->kind == LiveStreamStatus::Kind::failed) {
            sink->finish(std::unexpected(status->message));
            co_return;
        }
    }
}

} // namespace

void CameraStreamProbe::Cancellation::cancel()
{
    std::function<void()> handler;
    {
        std::lock_guard guard(m_lock);
        if (m_cancelled)
            return;
        m_cancelled = true;
        handler = m_handler;
    }
    if (handler)
        handler();
}

bool CameraStreamProbe::Cancellation::isCancelled() const
{
    std::lock_guard guard(m_lock);
    return m_cancelled;
}

void CameraStreamProbe::Cancellation::setHandler(std::function<void()> handler)
{
    bool cancelled;
    {
        std::lock_guard guard(m_lock);
        m_handler = handler;
        cancelled = m_cancelled;
    }
    if (cancelled && handler)
        handler();
}

QCoro::Task<CameraStreamProbeResult> CameraStreamProbe::probe(CameraStreamProbeJob job, double timeoutSeconds,
                                                              std::optional<double> maximumDimension,
                                                              std::shared_ptr<Cancellation> cancellation)
{
    if (!cancellation)
        cancellation = std::make_shared<Cancellation>();
    const QString key = job.key;
    CameraStreamProbeResult result;

    if (cancellation->isCancelled()) {
        result.error = kCancelledText;
        co_return result;
    }
    auto opened = co_await job.open();
    if (!opened) {
        probeLogger().warning(QStringLiteral("Stream probe could not open key=") + key + QStringLiteral(": ")
                              + AppLog::describe(opened.error()));
        result.error = opened.error().errorDescription();
        co_return result;
    }
    if (cancellation->isCancelled()) {
        if (opened->session)
            opened->session->cancelImmediately(StreamProbeSink::kFinishedText);
        result.error = kCancelledText;
        co_return result;
    }
    if (!opened->session) {
        result.error = QStringLiteral("The stream could not be opened.");
        co_return result;
    }

    const auto session = opened->session;
    const auto sink = std::make_shared<StreamProbeSink>(maximumDimension);
    session->setCaptureSink(sink);
    watchEvents(session->events(), sink);
    startSession(session);
    result.streamURL = opened->streamURL;

    StreamProbeSink::Outcome outcome = std::unexpected(kCancelledText);
    if (!cancellation->isCancelled()) {
        cancellation->setHandler([weak = std::weak_ptr<StreamProbeSink>(sink)] {
            if (auto sink = weak.lock())
                sink->finish(std::unexpected(kCancelledText));
        });
        outcome = co_await sink->takeSnapshot(timeoutSeconds);
        cancellation->setHandler({});
    }
    if (outcome)
        result.snapshot = std::move(*outcome);
    else if (!sink->videoFormat())
        result.error = outcome.error();

    // Teardown, whatever the wait gave: nothing of the stream stays open.
    result.videoFormat = sink->videoFormat();
    result.audioFormat = sink->audioFormat();
    session->setCaptureSink(nullptr);
    sink->end();
    sink->finish(std::unexpected(StreamProbeSink::kFinishedText));
    co_await session->stop();
    session->cancelImmediately(StreamProbeSink::kFinishedText);
    co_return result;
}

} // namespace orlentis
