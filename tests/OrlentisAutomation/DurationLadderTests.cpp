#include "OrlentisAutomation/DurationLadder.h"

#include "Models/CameraActionTimeout.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orlentis;

TEST(DurationLadder, OfferedValuesAndUnits)
{
    const DurationLadder year{true, 31'536'000};
    EXPECT_EQ(year.offeredValues().size(), 45);
    EXPECT_EQ(year.offeredUnits().size(), 6);
    EXPECT_EQ(CameraActionTimeout::description(year.offeredValues().last()), QStringLiteral("1 year"));

    const DurationLadder request{false, 120};
    EXPECT_EQ(request.offeredValues(), (QList<std::int64_t>{1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 60, 120}));
    EXPECT_EQ(request.offeredUnits(), (QList<DurationUnit>{DurationUnit::seconds, DurationUnit::minutes}));

    const DurationLadder recording{false, 86'400};
    EXPECT_EQ(recording.offeredValues().size(), 29);
    EXPECT_EQ(recording.offeredValues().last(), 86'400);
    EXPECT_EQ(recording.offeredUnits().last(), DurationUnit::days);
}

// The slider shows the nearest preset (the lower on a tie) and a move snaps onto the ladder.
TEST(DurationLadder, SliderPositions)
{
    const DurationLadder ladder{false, 120};
    const auto values = ladder.offeredValues();
    struct Case {
        std::int64_t seconds;
        std::int64_t shown;
    };
    for (const Case c : {Case{100, 120}, Case{90, 60}, Case{45, 40}, Case{0, 1}, Case{10'000, 120}})
        EXPECT_EQ(values[ladder.position(c.seconds)], c.shown) << c.seconds;
    EXPECT_EQ(ladder.valueAt(2.5), 4) << "halves away from zero";
    EXPECT_EQ(ladder.valueAt(-3), 1);
    EXPECT_EQ(ladder.valueAt(99), 120);
    EXPECT_EQ(DurationLadder({false, 1}).position(50), 0);
}

// Exact entries: rounded, then clamped; huge finite entries clamp instead of overflowing.
TEST(DurationLadder, ExactEntry)
{
    const DurationLadder year{true, 31'536'000};
    const DurationLadder request{false, 120};
    struct Case {
        const DurationLadder* ladder;
        double amount;
        DurationUnit unit;
        std::optional<std::int64_t> seconds;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{&request, 1.25, DurationUnit::minutes, 75}, Case{&request, 0.5, DurationUnit::seconds, 1},
                          Case{&request, 0, DurationUnit::seconds, 1}, Case{&year, -5, DurationUnit::days, 0},
                          Case{&year, 1e19, DurationUnit::seconds, 31'536'000}, Case{&year, 1e300, DurationUnit::years, 31'536'000},
                          Case{&year, -1e300, DurationUnit::years, 0}, Case{&request, 2.5, DurationUnit::seconds, 3},
                          Case{&year, inf, DurationUnit::seconds, std::nullopt},
                          Case{&year, std::numeric_limits<double>::quiet_NaN(), DurationUnit::seconds, std::nullopt}})
        EXPECT_EQ(c.ladder->committed(c.amount, c.unit), c.seconds) << c.amount;

    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(DurationLadder::exactText(90, DurationUnit::minutes, german), QStringLiteral("1,5"));
    EXPECT_EQ(DurationLadder::exactText(90, DurationUnit::seconds, QLocale::c()), QStringLiteral("90"));
    EXPECT_EQ(DurationLadder::exactText(1, DurationUnit::years, QLocale::c()), QStringLiteral("0.00000003"));
    EXPECT_EQ(request.committed(QStringLiteral("1,25"), DurationUnit::minutes, german), 75);
    EXPECT_EQ(request.committed(QStringLiteral("ten"), DurationUnit::minutes, german), std::nullopt);
}
