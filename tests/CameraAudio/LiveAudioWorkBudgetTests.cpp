#include "CameraAudio/LiveAudioWorkBudget.h"

#include <gtest/gtest.h>

namespace orlentis {
namespace {

using namespace std::chrono_literals;
const nimbra::MonotonicClock::TimePoint t0(10s);

TEST(LiveAudioWorkBudgetTest, GrantsOnlyWhileActiveAndWithinTheFrameAndByteLimits)
{
    LiveAudioWorkBudget budget(32, 1000);
    EXPECT_FALSE(budget.reserve(0, t0));
    budget.activate();

    auto exact = budget.reserve(1000, t0);
    ASSERT_TRUE(exact);
    EXPECT_FALSE(budget.reserve(1, t0));
    budget.release(*exact);
    EXPECT_FALSE(budget.reserve(1001, t0));
    EXPECT_FALSE(budget.reserve(-1, t0));

    std::vector<LiveAudioWorkBudget::Reservation> held;
    for (int index = 0; index < 32; ++index)
        held.push_back(*budget.reserve(0, t0));
    EXPECT_FALSE(budget.reserve(0, t0));
    budget.release(held.back());
    EXPECT_TRUE(budget.reserve(0, t0));
}

TEST(LiveAudioWorkBudgetTest, AcceptsOnlyCurrentAndFreshReservationsAndReleasesOldOnes)
{
    LiveAudioWorkBudget budget;
    budget.activate();
    const auto reservation = *budget.reserve(500, t0);
    EXPECT_TRUE(budget.accepts(reservation, t0 + 999ms));
    EXPECT_FALSE(budget.accepts(reservation, t0 + 1s));

    budget.deactivate();
    EXPECT_FALSE(budget.accepts(reservation, t0));
    budget.activate();
    EXPECT_FALSE(budget.accepts(reservation, t0)); // an older generation
    EXPECT_EQ(budget.outstandingFrames(), 1);
    EXPECT_EQ(budget.outstandingBytes(), 500);
    budget.release(reservation);
    EXPECT_EQ(budget.outstandingFrames(), 0);
    EXPECT_EQ(budget.outstandingBytes(), 0);
}

} // namespace
} // namespace orlentis
