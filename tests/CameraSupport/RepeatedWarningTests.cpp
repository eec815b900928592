#include "CameraSupport/RepeatedWarning.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace orlentis;

// Each step is one occurrence at a time on the caller's clock, and what the limiter says of it.
TEST(RepeatedWarning, LogsOneLinePerIntervalAndCountsTheRestOnTheNext)
{
    struct Step {
        qint64 atMs;
        std::optional<QString> logged;
    };
    const Step steps[] = {
        {0, QString()},                                         // the first is logged as it is
        {1, std::nullopt},                                      // within the interval: counted
        {9'999, std::nullopt},
        {10'000, QStringLiteral(" suppressedSinceLastWarning=2")}, // the interval is over
        {15'000, std::nullopt},
        {40'000, QStringLiteral(" suppressedSinceLastWarning=1")},
        {50'000, QString()},                                    // none left out since
    };
    RepeatedWarning warning(10'000);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        EXPECT_EQ(warning.admit(step.atMs), step.logged);
    }
}

// A flood within one interval writes one line, however long it lasts.
TEST(RepeatedWarning, AFloodWritesOneLineAnInterval)
{
    RepeatedWarning warning(10'000);
    int logged = 0;
    for (qint64 at = 0; at < 30'000; ++at)
        logged += warning.admit(at).has_value();
    EXPECT_EQ(logged, 3);
    EXPECT_EQ(warning.suppressed(), 9'999);
}
