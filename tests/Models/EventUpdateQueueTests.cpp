#include "Models/EventUpdateQueue.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

const QUuid kCamera = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000A1}"));
const QString kGap = QStringLiteral("The test queue filled.");

EventStreamUpdate event(int n)
{
    CameraEvent e;
    e.cameraID = kCamera;
    e.typeName = QString::number(n);
    return e;
}

int number(const EventStreamUpdate& update)
{
    return std::get<CameraEvent>(update).typeName.toInt();
}

bool isGap(const EventStreamUpdate& update)
{
    const auto* status = std::get_if<EventStreamStatus>(&update);
    return status && *status == EventStreamStatus{EventStreamStatus::State::gap, kGap, {kCamera}};
}

std::vector<EventStreamUpdate> drain(EventUpdateQueue& queue)
{
    std::vector<EventStreamUpdate> all;
    while (auto update = queue.takeUpdate())
        all.push_back(std::move(*update));
    return all;
}

} // namespace

TEST(EventUpdateQueue, OneGapPerOverflowEpisodeAheadOfTheNewestUpdates)
{
    EventUpdateQueue queue(kGap, {kCamera}, 4);
    int dropped = 0;
    for (int i = 0; i < 100; ++i)
        dropped += queue.push(event(i)) ? 1 : 0;
    EXPECT_EQ(dropped, 96);
    EXPECT_EQ(queue.bufferedCount(), 5);
    // The reader takes the report and one update: still behind, so later losses join the episode.
    ASSERT_TRUE(isGap(*queue.takeUpdate()));
    EXPECT_EQ(number(*queue.takeUpdate()), 96);
    for (int i = 100; i < 110; ++i)
        queue.push(event(i));
    auto rest = drain(queue);
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(number(rest.front()), 106);
    EXPECT_EQ(number(rest.back()), 109);
    // Caught up: the next overflow is a new episode with its own single report.
    for (int i = 0; i < 10; ++i)
        queue.push(event(i));
    rest = drain(queue);
    ASSERT_EQ(rest.size(), 5u);
    EXPECT_TRUE(isGap(rest[0]));
    EXPECT_EQ(std::count_if(rest.begin(), rest.end(), isGap), 1);
}

TEST(EventUpdateQueue, BatchesStayWholeAndABigBatchWidensTheBound)
{
    EventUpdateQueue queue(kGap, {kCamera}, 4);
    queue.push(std::vector<EventStreamUpdate>{event(1), event(2), event(3)});
    // No room for a second triple: the whole first one goes, never half of it.
    EXPECT_TRUE(queue.push(std::vector<EventStreamUpdate>{event(4), event(5), event(6)}));
    auto all = drain(queue);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(isGap(all[0]));
    EXPECT_EQ(number(all[1]), 4);

    std::vector<EventStreamUpdate> baseline;
    for (int i = 0; i < 10; ++i)
        baseline.push_back(event(i));
    EXPECT_FALSE(queue.push(std::move(baseline)));
    EXPECT_FALSE(queue.push(event(10)));
    all = drain(queue);
    ASSERT_EQ(all.size(), 11u);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), isGap), 0);
}

TEST(EventUpdateQueue, FinishResetAndWaitingReaders)
{
    EventUpdateQueue queue(kGap, {kCamera});
    int changes = 0;
    queue.setOnChange([&] { ++changes; });
    std::optional<EventStreamUpdate> got;
    bool done = false;
    auto reader = [&]() -> QCoro::Task<void> {
        got = co_await queue.nextUpdate();
        done = true;
    };
    auto task = reader();
    EXPECT_FALSE(done);
    queue.push(event(7));
    QCoro::waitFor(std::move(task));
    ASSERT_TRUE(got);
    EXPECT_EQ(number(*got), 7);

    queue.push(event(8));
    queue.finish();
    EXPECT_FALSE(queue.push(event(9)));
    EXPECT_EQ(number(*QCoro::waitFor(queue.nextUpdate())), 8);
    EXPECT_FALSE(QCoro::waitFor(queue.nextUpdate()).has_value());
    queue.reset();
    EXPECT_FALSE(queue.isFinished());
    EXPECT_EQ(queue.bufferedCount(), 0);
    EXPECT_GE(changes, 4);
}

TEST(EventUpdateQueue, AReaderWaitingWhenTheQueueGoesEndsEmpty)
{
    auto queue = std::make_unique<EventUpdateQueue>(kGap);
    std::optional<std::optional<EventStreamUpdate>> got;
    auto reader = [&](EventUpdateQueue& q) -> QCoro::Task<void> { got = co_await q.nextUpdate(); };
    auto task = reader(*queue);
    queue.reset();
    QCoro::waitFor(std::move(task));
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
}
