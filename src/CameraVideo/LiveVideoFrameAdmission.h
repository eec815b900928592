#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace orlentis {

// The gate in front of the sink queue: at most eight frames wait; once one is refused, every
// frame up to the next key frame is dropped, so a slow sink skips to a clean picture instead of
// falling ever further behind.
class LiveVideoFrameAdmission {
public:
    enum class Decision { admitted, droppedBehind, droppedAwaitingKeyFrame };

    struct Result {
        Decision decision = Decision::admitted;
        std::int64_t pendingFrames = 0;       // for droppedBehind
        bool startsGap = false;               // for droppedBehind
        std::optional<std::int64_t> resumedAfterDropping; // for admitted
    };

    struct Counters {
        std::int64_t pending = 0;
        bool waitingForKeyFrame = false;
        std::int64_t droppedInCurrentGap = 0;
        std::int64_t droppedBehindTotal = 0;
        std::int64_t droppedAwaitingKeyFrameTotal = 0;
        bool operator==(const Counters&) const = default;
    };

    static constexpr std::int64_t maximumPending = 8;

    Result admit(bool isKeyFrame);
    // An admitted frame's work started on the sink queue.
    void frameStarted();
    // A new format or a teardown closes an open gap without reporting a resume.
    void closeGap();
    Counters counters() const;

private:
    mutable std::mutex m_lock;
    Counters m_counters;
};

} // namespace orlentis
