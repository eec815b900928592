#pragma once

#include "CameraAutomation/CameraActionFailure.h"
#include "CameraAutomation/CameraActionResult.h"
#include "CameraCapture/LiveCameraCapture.h"
#include "CameraEvents/EventCaptureCancellation.h"
#include "CameraEvents/EventCaptureReference.h"
#include "LiveStreaming/OneShot.h"

#include <QHash>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// One automatic recording in progress, shared by every event joined to it: one session, one
// file, its end moved later by each join, every caller given the same outcome. Main thread only.
class EventRecordingJob {
public:
    using Outcome = std::expected<CameraActionResult, CameraActionFailure>;
    using Clock = std::chrono::steady_clock;

    static constexpr const char* kCancelledText = "Automatic recording was cancelled.";
    // No recording runs longer than this after its first frame, however often it is joined.
    static constexpr std::chrono::seconds kLongestRecording{86'400};

    EventRecordingJob(std::int64_t duration, const CameraEvent& event, const CameraActionDefinition& action);

    // Joins an event: the recording ends at the latest end any event asked for, within
    // kLongestRecording of its first frame. The event is listed while the list has room.
    void extend(std::int64_t duration, const CameraEvent& event, const CameraActionDefinition& action,
                Clock::time_point now = Clock::now());
    // The first frame was written: the deadline runs from now. A second call changes nothing.
    void markStarted(Clock::time_point now = Clock::now());

    // Answered at once when the outcome is known, else at the end of the run.
    void addWaiter(OneShot<Outcome> waiter, const QUuid& id);
    // A caller gave up: it is answered with the cancellation; the last one leaving cancels the job.
    void removeWaiter(const QUuid& id);
    // Stops the recording (the file made so far is kept) or the run before it records.
    void cancel();
    // Stores the outcome once and answers every waiter.
    void complete(Outcome outcome);

    bool isJoinable() const { return !finishing && !cancelled; }
    std::size_t waiterCount() const { return std::size_t(m_waiters.size()); }

    // The run's own cancellation: ends the waits of opening and of the video format.
    const std::shared_ptr<EventCaptureCancellation> run = std::make_shared<EventCaptureCancellation>();
    std::shared_ptr<LiveCameraCapture> capture;
    std::optional<Clock::time_point> deadline;
    std::optional<Clock::time_point> startedAt;
    std::int64_t duration = 0;
    bool finishing = false;
    bool cancelled = false;
    std::vector<EventCaptureReference> references;
    std::optional<Outcome> result;

private:
    QHash<QUuid, OneShot<Outcome>> m_waiters;
};

} // namespace orlentis
