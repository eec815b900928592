#include "CameraPlayback/CameraStreamProbe.h"

#include "CameraPlayback/StreamProbeSink.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <coroutine>

namespace orlentis {

namespace {

const nimbra::NimbraLogger& probeLogger()
{
    static const nimbra::NimbraLogger logger(QStringLiteral("StreamProbe"));
    return logger;
}

std::chrono::milliseconds delayFor(double seconds)
{
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1.0e6) : 0.0;
    return std::chrono::milliseconds(std::llround(bounded * 1000.0));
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

// The open of one probe, raced against the probe's time-out and cancellation on the main thread.
// The open runs as a task of its own that owns the job's function and this state, so it may
// finish after the probe has given up on it; the first answer resumes the probe, exactly once.
class OpenRace {
public:
    using Outcome = std::expected<CameraStreamProbeJob::OpenResult, QString>;

    // A later answer finds the probe answered already and changes nothing.
    void answer(Outcome outcome)
    {
        if (m_outcome)
            return;
        m_outcome = std::move(outcome);
        if (auto waiter = std::exchange(m_waiting, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
    bool isAnswered() const { return m_outcome.has_value(); }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<OpenRace> race) : m_race(std::move(race)) {}
        bool await_ready() const { return m_race->isAnswered(); }
        void await_suspend(std::coroutine_handle<> handle) { m_race->m_waiting = handle; }
        Outcome await_resume() { return std::move(*m_race->m_outcome); }

    private:
        std::shared_ptr<OpenRace> m_race;
    };

private:
    std::coroutine_handle<> m_waiting;
    std::optional<Outcome> m_outcome;
};

// Owns the job's open function (its captures live in it) for as long as the open runs.
QCoro::Task<> runOpen(std::function<QCoro::Task<CameraStreamProbeJob::OpenResult>()> open, std::shared_ptr<OpenRace> race)
{
    auto opened = co_await open();
    if (race->isAnswered()) {
        // The probe went on without it: a session made this late is never started.
        if (opened && opened->session)
            opened->session->cancelImmediately(StreamProbeSink::kFinishedText);
        co_return;
    }
    race->answer(std::move(opened));
}

} // namespace

QString CameraStreamProbe::openTimeoutText(double timeoutSeconds)
{
    const double whole = std::trunc(timeoutSeconds);
    const long long seconds = std::isfinite(whole) ? static_cast<long long>(whole) : 0;
    return QStringLiteral("The stream could not be opened within ") + QString::number(seconds)
        + QStringLiteral(" seconds.");
}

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
    // Opening (asking the device for the address, creating the session) is under the time-out
    // too: a device that accepts the connection and never answers would hold the queue.
    auto race = std::make_shared<OpenRace>();
    runOpen(job.open, race);
    auto timerOwner = std::make_unique<QObject>(); // its end drops a timer still pending
    const QString openTimeout = openTimeoutText(timeoutSeconds);
    QTimer::singleShot(delayFor(timeoutSeconds), Qt::PreciseTimer, timerOwner.get(),
                       [race, openTimeout] { race->answer(std::unexpected(openTimeout)); });
    cancellation->setHandler([weak = std::weak_ptr<OpenRace>(race)] {
        // The queue cancels on the main thread; the answer is given there in any case.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [weak] {
            if (auto race = weak.lock())
                race->answer(std::unexpected(kCancelledText));
        }, Qt::QueuedConnection);
    });
    auto raced = co_await OpenRace::Awaiter(race);
    cancellation->setHandler({});
    timerOwner.reset();
    if (!raced) {
        if (raced.error() != kCancelledText)
            probeLogger().warning(QStringLiteral("Stream probe could not open key=") + key
                                  + QStringLiteral(": the open did not finish within its time-out"));
        result.error = raced.error();
        co_return result;
    }
    auto opened = std::move(*raced);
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
