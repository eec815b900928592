#include "CameraEvents/EventRecordingJob.h"

#include "CameraEvents/EventCaptureList.h"

namespace orlentis {

EventRecordingJob::EventRecordingJob(std::int64_t duration, const CameraEvent& event, const CameraActionDefinition& action)
    : duration(duration)
    , references{EventCaptureReference::make(event, action)}
{
}

void EventRecordingJob::extend(std::int64_t requested, const CameraEvent& event, const CameraActionDefinition& action,
                               Clock::time_point now)
{
    duration = std::max(duration, requested);
    if (startedAt && deadline) {
        const auto limit = *startedAt + kLongestRecording;
        const auto wanted = now + std::chrono::seconds(requested);
        const auto candidate = std::max(wanted, *deadline);
        deadline = std::min(candidate, limit);
    }
    if (references.size() < EventCaptureList::kReferenceLimit)
        references.push_back(EventCaptureReference::make(event, action));
}

void EventRecordingJob::markStarted(Clock::time_point now)
{
    if (startedAt)
        return;
    startedAt = now;
    deadline = now + std::chrono::seconds(duration);
}

void EventRecordingJob::addWaiter(OneShot<Outcome> waiter, const QUuid& id)
{
    if (result) {
        waiter.resolve(*result);
        return;
    }
    m_waiters.insert(id, std::move(waiter));
}

void EventRecordingJob::removeWaiter(const QUuid& id)
{
    const auto found = m_waiters.constFind(id);
    if (found != m_waiters.constEnd()) {
        const OneShot<Outcome> waiter = *found;
        m_waiters.erase(found);
        waiter.resolve(std::unexpected(CameraActionFailure::cancelled()));
    }
    if (m_waiters.isEmpty() && !result)
        cancel();
}

void EventRecordingJob::cancel()
{
    cancelled = true;
    if (capture)
        capture->stopRecording(QString::fromUtf8(kCancelledText));
    run->cancel();
}

void EventRecordingJob::complete(Outcome outcome)
{
    if (result)
        return;
    result = std::move(outcome);
    const auto waiters = std::exchange(m_waiters, {});
    for (const OneShot<Outcome>& waiter : waiters)
        waiter.resolve(*result);
}

} // namespace orlentis
