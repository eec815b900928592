#include "SRTPDecryption/SrtpReplayWindow.h"

#include <gtest/gtest.h>

using namespace orlentis;

TEST(SrtpReplayWindowTests, acceptsEachIndexOnceWithinSixtyFourOfTheHighest)
{
    SrtpReplayWindow window;
    EXPECT_TRUE(window.accepts(1000));
    window.record(1000);
    EXPECT_EQ(window, (SrtpReplayWindow{1000, 1}));

    const struct {
        std::uint64_t index;
        bool accepted;
    } steps[] = {
        {1000, false}, {1001, true},  {1001, false},
        {990, true},   {990, false},  // 11 below the highest, once
        {1065, true},                 // a jump of 64 starts a fresh bitmap
        {1001, false},                // 64 below: too old
        {1002, true},  {1002, false}, // 63 below and unseen
        {1200, true},  {1136, false}, {1137, true},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(window.accepts(step.index), step.accepted) << step.index;
        if (step.accepted)
            window.record(step.index);
    }
    EXPECT_EQ(window, (SrtpReplayWindow{1200, (std::uint64_t(1) << 63) | 1}));
}
