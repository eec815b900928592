#include "CameraVideo/LiveVideoFrameAdmission.h"

namespace orlentis {

LiveVideoFrameAdmission::Result LiveVideoFrameAdmission::admit(bool isKeyFrame)
{
    std::lock_guard lock(m_lock);
    Counters& c = m_counters;
    Result result;
    if (c.pending >= maximumPending) {
        result.decision = Decision::droppedBehind;
        result.pendingFrames = c.pending;
        result.startsGap = !c.waitingForKeyFrame;
        c.waitingForKeyFrame = true;
        ++c.droppedInCurrentGap;
        ++c.droppedBehindTotal;
        return result;
    }
    if (isKeyFrame || !c.waitingForKeyFrame) {
        ++c.pending;
        if (c.waitingForKeyFrame) {
            c.waitingForKeyFrame = false;
            result.resumedAfterDropping = c.droppedInCurrentGap;
            c.droppedInCurrentGap = 0;
        }
        return result;
    }
    ++c.droppedInCurrentGap;
    ++c.droppedAwaitingKeyFrameTotal;
    result.decision = Decision::droppedAwaitingKeyFrame;
    return result;
}

void LiveVideoFrameAdmission::frameStarted()
{
    std::lock_guard lock(m_lock);
    if (m_counters.pending > 0)
        --m_counters.pending;
}

void LiveVideoFrameAdmission::closeGap()
{
    std::lock_guard lock(m_lock);
    m_counters.waitingForKeyFrame = false;
    m_counters.droppedInCurrentGap = 0;
}

LiveVideoFrameAdmission::Counters LiveVideoFrameAdmission::counters() const
{
    std::lock_guard lock(m_lock);
    return m_counters;
}

} // namespace orlentis
