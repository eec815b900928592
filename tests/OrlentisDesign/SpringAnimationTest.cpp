#include "OrlentisDesign/SpringAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orlentis;

namespace {

// The springs the views use: a critically damped one never passes its end, an underdamped one
// passes it a little and comes back; both settle within their run and end exactly on the value.
TEST(SpringAnimation, SettlesOnItsEndValueWithOrWithoutOvershoot)
{
    struct Case {
        double response;
        double damping;
        bool overshoots;
        int settleMin, settleMax; // milliseconds
    };
    for (const Case& c : {Case{0.4, 1.0, false, 550, 620}, Case{0.22, 0.85, true, 280, 330}, Case{0.24, 0.85, true, 310, 360}}) {
        SCOPED_TRACE(testing::Message() << c.response << "/" << c.damping);
        SpringAnimation spring(c.response, c.damping);
        EXPECT_GE(spring.duration(), c.settleMin);
        EXPECT_LE(spring.duration(), c.settleMax);
        EXPECT_DOUBLE_EQ(SpringAnimation::position(c.response, c.damping, 0), 0);
        double peak = 0;
        double previous = 0;
        bool monotonic = true;
        for (int ms = 1; ms <= spring.duration(); ++ms) {
            const double x = SpringAnimation::position(c.response, c.damping, ms / 1000.0);
            peak = std::max(peak, x);
            monotonic = monotonic && x >= previous;
            previous = x;
        }
        EXPECT_EQ(peak > 1, c.overshoots);
        EXPECT_EQ(monotonic, !c.overshoots);
        EXPECT_LT(peak, 1.01);

        spring.animate(10, 20);
        ASSERT_EQ(spring.state(), QAbstractAnimation::Running);
        EXPECT_DOUBLE_EQ(spring.currentValue().toDouble(), 10);
        spring.setCurrentTime(spring.duration() / 2);
        const double middle = spring.currentValue().toDouble();
        EXPECT_GT(middle, 15);
        EXPECT_LT(middle, 20.1);
        spring.setCurrentTime(spring.duration());
        EXPECT_EQ(spring.state(), QAbstractAnimation::Stopped);
        EXPECT_EQ(spring.currentValue().toDouble(), 20.0);
    }
}

} // namespace
