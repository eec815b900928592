#include "CameraPlayback/PlaybackBackoff.h"

#include <gtest/gtest.h>

#include <set>

using namespace orlentis;
using namespace std::chrono_literals;

TEST(PlaybackBackoffTests, DelaysStayWithinTheScheduleOfEachAttempt)
{
    struct Case {
        std::int64_t attempt;
        std::chrono::seconds shortest;
        std::chrono::seconds longest;
    };
    const Case cases[] = {{0, 1s, 1s},   {1, 1s, 1s},   {2, 2s, 3s},   {3, 4s, 6s},   {4, 8s, 11s},
                          {5, 16s, 19s}, {6, 32s, 35s}, {7, 32s, 35s}, {50, 32s, 35s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempt);
        EXPECT_EQ(PlaybackBackoff::delay(c.attempt, [](std::int64_t) { return 0; }), c.shortest);
        EXPECT_EQ(PlaybackBackoff::delay(c.attempt, [](std::int64_t bound) { return bound; }), c.longest);
        for (int draw = 0; draw < 200; ++draw) {
            const auto delay = PlaybackBackoff::delay(c.attempt);
            EXPECT_GE(delay, c.shortest);
            EXPECT_LE(delay, c.longest);
        }
    }
}

TEST(PlaybackBackoffTests, SecureJitterReachesEveryWholeSecondOfItsRange)
{
    std::set<std::int64_t> seen;
    for (int draw = 0; draw < 400; ++draw)
        seen.insert(PlaybackBackoff::delay(6).count());
    EXPECT_EQ(seen, (std::set<std::int64_t>{32, 33, 34, 35}));
}
