#include "CameraVideo/LiveVideoFrameAdmission.h"

#include <gtest/gtest.h>

namespace orlentis {
namespace {

using Decision = LiveVideoFrameAdmission::Decision;

TEST(LiveVideoFrameAdmission, DropsToTheNextKeyFrameOnceEightWait)
{
    LiveVideoFrameAdmission admission;
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(admission.admit(false).decision, Decision::admitted);

    const auto ninth = admission.admit(true); // a key frame is refused too
    EXPECT_EQ(ninth.decision, Decision::droppedBehind);
    EXPECT_EQ(ninth.pendingFrames, 8);
    EXPECT_TRUE(ninth.startsGap);
    EXPECT_FALSE(admission.admit(false).startsGap);

    for (int i = 0; i < 8; ++i)
        admission.frameStarted();
    admission.frameStarted(); // never below zero
    EXPECT_EQ(admission.admit(false).decision, Decision::droppedAwaitingKeyFrame);

    const auto resumed = admission.admit(true);
    EXPECT_EQ(resumed.decision, Decision::admitted);
    EXPECT_EQ(resumed.resumedAfterDropping, 3);
    EXPECT_EQ(admission.counters(), (LiveVideoFrameAdmission::Counters{1, false, 0, 2, 1}));

    // A closed gap (new format, teardown) resumes without a count.
    for (int i = 0; i < 8; ++i)
        admission.admit(false);
    admission.closeGap();
    EXPECT_EQ(admission.counters().pending, 8);
    admission.frameStarted();
    EXPECT_FALSE(admission.admit(false).resumedAfterDropping);
}

} // namespace
} // namespace orlentis
