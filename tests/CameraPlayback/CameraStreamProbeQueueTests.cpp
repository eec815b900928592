#include "CameraPlayback/CameraStreamProbeQueue.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

// Probes that take their key's latency each and record their order and overlap.
struct ProbeLog {
    std::vector<QString> started;
    int open = 0;
    int mostOpen = 0;
    QHash<QString, std::chrono::milliseconds> latencies;
};

CameraStreamProbeJob slowJob(QString key, std::shared_ptr<ProbeLog> log, std::chrono::milliseconds latency = 150ms)
{
    log->latencies.insert(key, latency);
    return {key, {}};
}

CameraStreamProbeQueue::Prober prober(std::shared_ptr<ProbeLog> log)
{
    return [log](CameraStreamProbeJob job, double, std::optional<double>,
                 std::shared_ptr<CameraStreamProbe::Cancellation>) -> QCoro::Task<CameraStreamProbeResult> {
        log->started.push_back(job.key);
        log->mostOpen = std::max(log->mostOpen, ++log->open);
        co_await QCoro::sleepFor(log->latencies.value(job.key, 150ms));
        --log->open;
        CameraStreamProbeResult result;
        result.streamURL = QUrl(QStringLiteral("rtsp://127.0.0.1/") + job.key);
        co_return result;
    };
}

void waitUntilIdle(const CameraStreamProbeQueue& queue)
{
    for (int round = 0; round < 200 && queue.isLoading(); ++round)
        QCoro::waitFor(QCoro::sleepFor(50ms));
    QCoro::waitFor(QCoro::sleepFor(300ms));
}

} // namespace

TEST(CameraStreamProbeQueueTests, ProbesOneAtATimeInOrderWithFirstAheadAndCachesResults)
{
    auto log = std::make_shared<ProbeLog>();
    CameraStreamProbeQueue queue(15, 100ms, 640.0, prober(log));
    queue.load({slowJob("a", log), slowJob("b", log), slowJob("c", log)}, QStringLiteral("c"));
    EXPECT_EQ(queue.state("a")->kind, CameraStreamProbeQueue::StateKind::queued);
    waitUntilIdle(queue);

    EXPECT_EQ(log->started, (std::vector<QString>{"c", "a", "b"}));
    EXPECT_EQ(log->mostOpen, 1);
    ASSERT_TRUE(queue.state("b"));
    EXPECT_EQ(queue.state("b")->kind, CameraStreamProbeQueue::StateKind::finished);
    EXPECT_EQ(queue.state("b")->result.streamURL, QUrl("rtsp://127.0.0.1/b"));

    // A second load of the same keys is served from the cache without a run.
    queue.load({slowJob("a", log), slowJob("b", log)});
    EXPECT_FALSE(queue.isLoading());
    EXPECT_EQ(queue.state("a")->kind, CameraStreamProbeQueue::StateKind::finished);
    EXPECT_FALSE(queue.state("c"));
    EXPECT_EQ(log->started.size(), 3u);
}

TEST(CameraStreamProbeQueueTests, ALoadDuringAProbeDropsTheOldResultAndWaitsForTheOldProbeToEnd)
{
    auto log = std::make_shared<ProbeLog>();
    CameraStreamProbeQueue queue(15, 100ms, 640.0, prober(log));
    queue.load({slowJob("old", log, 600ms), slowJob("old2", log)});
    QCoro::waitFor(QCoro::sleepFor(100ms));
    ASSERT_EQ(log->started, (std::vector<QString>{"old"}));

    queue.load({slowJob("new", log)});
    EXPECT_FALSE(queue.state("old"));
    EXPECT_FALSE(queue.state("old2"));
    waitUntilIdle(queue);

    EXPECT_EQ(log->started, (std::vector<QString>{"old", "new"}));
    EXPECT_EQ(log->mostOpen, 1);
    EXPECT_FALSE(queue.state("old"));
    EXPECT_EQ(queue.state("new")->kind, CameraStreamProbeQueue::StateKind::finished);

    // The dropped result was not cached: loading it again probes it.
    queue.load({slowJob("old", log)});
    waitUntilIdle(queue);
    EXPECT_EQ(log->started.size(), 3u);
}

TEST(CameraStreamProbeQueueTests, InvalidateForgetsResultsAndPrioritizeReordersOnlyPendingJobs)
{
    auto log = std::make_shared<ProbeLog>();
    CameraStreamProbeQueue queue(15, 50ms, std::nullopt, prober(log));
    queue.load({slowJob("a", log), slowJob("b", log), slowJob("c", log)});
    queue.prioritize(QStringLiteral("c"));
    queue.prioritize(QStringLiteral("unknown"));
    waitUntilIdle(queue);
    EXPECT_EQ(log->started, (std::vector<QString>{"a", "c", "b"}));

    queue.invalidate(QStringLiteral("a"));
    EXPECT_FALSE(queue.state("a"));
    queue.load({slowJob("a", log), slowJob("b", log)});
    waitUntilIdle(queue);
    EXPECT_EQ(log->started.size(), 4u);

    queue.invalidate();
    EXPECT_TRUE(queue.states().isEmpty());
}
