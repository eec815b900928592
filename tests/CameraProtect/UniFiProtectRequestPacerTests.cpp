#include "CameraProtect/UniFiProtectRequestPacer.h"

#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

// Sleeps move the manual clock to their deadline, so a test sees exactly when a call passes.
struct ManualPacer {
    std::shared_ptr<nimbra::ManualMonotonicClock> clock = std::make_shared<nimbra::ManualMonotonicClock>();
    QList<nimbra::MonotonicClock::TimePoint> sleeps;
    UniFiProtectRequestPacer pacer{clock, [this](nimbra::MonotonicClock::TimePoint deadline) -> QCoro::Task<> {
                                       sleeps.append(deadline);
                                       co_await QCoro::sleepFor(1ms);
                                       if (clock->now() < deadline)
                                           clock->advance(deadline - clock->now());
                                   }};

    // Starts a call; `passedAt` gets the clock's time when it passes.
    void call(const QString& key, bool background, std::optional<nimbra::MonotonicClock::TimePoint>& passedAt)
    {
        [](ManualPacer* self, QString key, bool background, std::optional<nimbra::MonotonicClock::TimePoint>* out) -> QCoro::Task<> {
            if (co_await self->pacer.waitForSlot(key, background))
                *out = self->clock->now();
        }(this, key, background, &passedAt);
    }
};

} // namespace

TEST(UniFiProtectRequestPacer, NinthForegroundCallWaitsForTheOldestToLeaveTheWindow)
{
    ManualPacer paced;
    const auto start = paced.clock->now();
    std::array<std::optional<nimbra::MonotonicClock::TimePoint>, 9> passed;
    for (int i = 0; i < 8; ++i) {
        paced.call(QStringLiteral("console"), false, passed[i]);
        ASSERT_EQ(passed[i], start) << i;
    }
    std::optional<nimbra::MonotonicClock::TimePoint> other;
    paced.call(QStringLiteral("other"), false, other);
    EXPECT_EQ(other, start);
    paced.call(QStringLiteral("console"), false, passed[8]);
    EXPECT_FALSE(passed[8]);
    ASSERT_TRUE(test::waitUntil([&] { return passed[8].has_value(); }));
    EXPECT_EQ(*passed[8], start + 1s);
}

TEST(UniFiProtectRequestPacer, BackgroundCallsUseSixSlotsAndYieldToWaitingForeground)
{
    ManualPacer paced;
    const auto start = paced.clock->now();
    std::array<std::optional<nimbra::MonotonicClock::TimePoint>, 7> background;
    for (int i = 0; i < 6; ++i)
        paced.call(QStringLiteral("console"), true, background[i]);
    EXPECT_TRUE(std::all_of(background.begin(), background.begin() + 6, [&](const auto& t) { return t == start; }));
    paced.call(QStringLiteral("console"), true, background[6]);
    ASSERT_TRUE(test::waitUntil([&] { return background[6].has_value(); }));
    EXPECT_EQ(*background[6], start + 1s);

    // A full window holds a foreground call; a background call of the key never passes before it.
    const auto full = paced.clock->now();
    std::array<std::optional<nimbra::MonotonicClock::TimePoint>, 9> foreground;
    for (int i = 0; i < 9; ++i)
        paced.call(QStringLiteral("console"), false, foreground[i]);
    std::optional<nimbra::MonotonicClock::TimePoint> late;
    paced.call(QStringLiteral("console"), true, late);
    ASSERT_TRUE(test::waitUntil([&] { return foreground[8].has_value() && late.has_value(); }));
    EXPECT_GT(*foreground[8], full);
    EXPECT_GE(*late, *foreground[8]);
}

// A pacer destroyed while a call waits on its own timer: the call ends false once the timer fires,
// and nothing it resumes reaches what the pacer held.
TEST(UniFiProtectRequestPacer, ACallWaitingWhenThePacerGoesEndsFalse)
{
    std::optional<bool> answer;
    {
        UniFiProtectRequestPacer pacer;
        std::array<std::optional<bool>, 8> passed;
        for (auto& slot : passed) {
            [](UniFiProtectRequestPacer* pacer, std::optional<bool>* out) -> QCoro::Task<> {
                *out = co_await pacer->waitForSlot(QStringLiteral("console"), false);
            }(&pacer, &slot);
        }
        [](UniFiProtectRequestPacer* pacer, std::optional<bool>* out) -> QCoro::Task<> {
            *out = co_await pacer->waitForSlot(QStringLiteral("console"), false);
        }(&pacer, &answer);
        ASSERT_FALSE(answer) << "the ninth call waits for its slot";
    }
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 5000));
    EXPECT_FALSE(*answer);
}
