#include "NimbraDevice/CheckInSchedule.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using nimbra::CheckInSchedule;

TEST(CheckInSchedule, IsDueADayAfterASuccess)
{
    EXPECT_EQ(CheckInSchedule::untilDue(std::nullopt), nanoseconds(0));
    EXPECT_EQ(CheckInSchedule::untilDue(seconds(3'600)), seconds(82'800));
    EXPECT_EQ(CheckInSchedule::untilDue(seconds(90'000)), nanoseconds(0));
}

TEST(CheckInSchedule, WaitsLongerAfterEachFailureUpToAnHour)
{
    const std::pair<std::int64_t, int> rows[] = {{-3, 5}, {0, 5}, {1, 5}, {2, 10}, {3, 20}, {4, 40}, {5, 60}, {1'000, 60},
                                                 {INT64_MAX, 60}};
    for (const auto& [failures, delay] : rows)
        EXPECT_EQ(CheckInSchedule::retryDelay(failures), minutes(delay)) << failures;
}
