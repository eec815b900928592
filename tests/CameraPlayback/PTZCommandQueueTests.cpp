#include "CameraPlayback/PTZCommandQueue.h"
#include "CameraPlayback/PTZControllerFactory.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include "Support/SlowPTZController.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

using test::SlowPTZController;

struct Outcomes {
    int successes = 0;
    std::vector<PTZError> errors;
};

void settle(std::chrono::milliseconds duration) { QCoro::waitFor(QCoro::sleepFor(duration)); }

// Waits until no request is in flight for a while (the queue has gone idle).
void waitUntilNothingInFlight(const SlowPTZController& controller)
{
    for (int round = 0; round < 100; ++round) {
        settle(400ms);
        if (controller.inFlight == 0)
            settle(800ms);
        if (controller.inFlight == 0)
            return;
    }
}

struct QueueFixture {
    std::shared_ptr<SlowPTZController> controller = std::make_shared<SlowPTZController>();
    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
    std::shared_ptr<PTZCommandQueue> queue = PTZCommandQueue::make(controller, [o = outcomes](std::optional<PTZError> error) {
        if (error)
            o->errors.push_back(*error);
        else
            ++o->successes;
    });
};

} // namespace

TEST(PTZCommandQueueTests, ManySubmissionsDuringOneMoveSendTheFirstAndTheNewestOnly)
{
    QueueFixture f;
    f.queue->submit(PTZVector::make(0.01, 0, 0));
    for (int step = 2; step <= 100; ++step)
        f.queue->submit(PTZVector::make(step / 100.0, -step / 200.0, 0));
    waitUntilNothingInFlight(*f.controller);

    const auto moves = f.controller->named(QStringLiteral("move"));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].velocity, PTZVector::make(0.01, 0, 0));
    EXPECT_EQ(moves[1].velocity, PTZVector::make(1.0, -0.5, 0));
    EXPECT_EQ(f.controller->mostInFlight, 1);
    EXPECT_EQ(f.outcomes->successes, 2);
}

TEST(PTZCommandQueueTests, SendsNothingUnlessTheVelocityChangesOrAResendIsAsked)
{
    QueueFixture f;
    f.queue->submit(PTZVector::zero());
    f.queue->submit(PTZVector::make(-0.0, 0, 0));
    waitUntilNothingInFlight(*f.controller);
    EXPECT_TRUE(f.controller->requests.empty());

    const auto move = PTZVector::make(0.5, 0, 0);
    f.queue->submit(move);
    waitUntilNothingInFlight(*f.controller);
    f.queue->submit(move);
    waitUntilNothingInFlight(*f.controller);
    EXPECT_EQ(f.controller->named(QStringLiteral("move")).size(), 1u);

    // Keep-alive re-sends of the same velocity, one while a request is in flight.
    f.queue->submit(move, true);
    f.queue->submit(move, true);
    waitUntilNothingInFlight(*f.controller);
    EXPECT_EQ(f.controller->named(QStringLiteral("move")).size(), 3u);

    // Zero during a move: one stop after it.
    f.queue->submit(PTZVector::make(0.2, 0, 0));
    f.queue->submit(PTZVector::zero());
    waitUntilNothingInFlight(*f.controller);
    EXPECT_EQ(f.controller->named(QStringLiteral("stop")).size(), 1u);
    EXPECT_EQ(f.controller->requests.back().name, QStringLiteral("stop"));
    EXPECT_TRUE(f.outcomes->errors.empty());
}

TEST(PTZCommandQueueTests, AFailedStopIsReportedOnceAndRepeatedHalfASecondLater)
{
    QueueFixture f;
    f.queue->submit(PTZVector::make(0, 1, 0));
    waitUntilNothingInFlight(*f.controller);
    f.controller->failingStops = 1;
    f.queue->submit(PTZVector::zero());
    waitUntilNothingInFlight(*f.controller);

    const auto stops = f.controller->named(QStringLiteral("stop"));
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_GE(stops[1].startedMs - stops[0].endedMs, 500);
    ASSERT_EQ(f.outcomes->errors.size(), 1u);
    EXPECT_EQ(f.outcomes->errors[0].errorCase(), PTZError::Case::permissionDenied);

    // The queue records zero as sent: another zero sends nothing.
    f.queue->submit(PTZVector::zero());
    waitUntilNothingInFlight(*f.controller);
    EXPECT_EQ(f.controller->named(QStringLiteral("stop")).size(), 2u);
}

TEST(PTZCommandQueueTests, AFailedMoveIsNotRepeated)
{
    QueueFixture f;
    f.controller->failingMoves = 1;
    const auto move = PTZVector::make(0, 0, 1);
    f.queue->submit(move);
    waitUntilNothingInFlight(*f.controller);
    f.queue->submit(move);
    waitUntilNothingInFlight(*f.controller);
    EXPECT_EQ(f.controller->named(QStringLiteral("move")).size(), 1u);
    EXPECT_EQ(f.outcomes->errors.size(), 1u);

    f.queue->submit(PTZVector::make(0, 0, -1));
    waitUntilNothingInFlight(*f.controller);
    EXPECT_EQ(f.controller->named(QStringLiteral("move")).size(), 2u);
}

TEST(PTZCommandQueueTests, TheDrainTaskKeepsTheQueueAliveUntilItHasSentTheNewestVelocity)
{
    auto controller = std::make_shared<SlowPTZController>();
    {
        auto queue = PTZCommandQueue::make(controller, {});
        queue->submit(PTZVector::make(1, 0, 0));
        queue->submit(PTZVector::zero());
    }
    waitUntilNothingInFlight(*controller);
    ASSERT_EQ(controller->requests.size(), 2u);
    EXPECT_EQ(controller->requests[1].name, QStringLiteral("stop"));
}

TEST(PTZCommandQueueTests, APositionRequestStartsOnlyAfterTheStopBeforeItHasCompleted)
{
    QueueFixture f;
    f.queue->submit(PTZVector::make(1, 0, 0));
    settle(50ms);
    // Going home during a move: zero first, then the home request once the queue is idle.
    auto home = [](std::shared_ptr<PTZCommandQueue> queue, std::shared_ptr<SlowPTZController> controller) -> QCoro::Task<void> {
        co_await queue->stopAndWait();
        (void)co_await controller->goHome();
    };
    QCoro::waitFor(home(f.queue, f.controller));

    ASSERT_EQ(f.controller->requests.size(), 3u);
    const auto stop = f.controller->named(QStringLiteral("stop")).at(0);
    const auto goHome = f.controller->named(QStringLiteral("home")).at(0);
    EXPECT_GE(goHome.startedMs, stop.endedMs);
    EXPECT_EQ(f.controller->mostInFlight, 1);

    // An idle queue lets the request through at once.
    QCoro::waitFor(home(f.queue, f.controller));
    EXPECT_EQ(f.controller->named(QStringLiteral("home")).size(), 2u);
}

TEST(PTZCommandQueueTests, KeepAlivePeriodIsHalfTheMoveTimeoutWithinBounds)
{
    const std::pair<double, std::chrono::milliseconds> cases[] = {
        {10.0, 5000ms}, {4.0, 2000ms}, {0.2, 500ms}, {60.0, 5000ms}, {0.0, 500ms},
        {std::numeric_limits<double>::quiet_NaN(), 5000ms}, {std::numeric_limits<double>::infinity(), 5000ms}};
    for (const auto& [timeout, period] : cases) {
        SCOPED_TRACE(timeout);
        EXPECT_EQ(PTZCommandQueue::keepAlivePeriod(timeout), period);
    }
}

TEST(PTZControllerFactoryTests, PicksTheMakerByConnectionKind)
{
    PTZControllerFactory::Makers makers;
    QUrl madeWith;
    makers.onvif = [&](QUrl endpoint, QString, QString, std::optional<QString>) -> std::shared_ptr<PTZController> {
        madeWith = endpoint;
        return std::make_shared<SlowPTZController>();
    };

    CameraRecord camera;
    for (auto kind : {CameraConnectionKind::rtsp, CameraConnectionKind::rhombus, CameraConnectionKind::attached}) {
        camera.kind = kind;
        camera.endpoint = QStringLiteral("127.0.0.1");
        const auto made = QCoro::waitFor(PTZControllerFactory::makeController(camera, {}, makers));
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->controller.get(), nullptr);
    }

    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = QStringLiteral("127.0.0.1:8080");
    const auto made = QCoro::waitFor(PTZControllerFactory::makeController(camera, {}, makers));
    ASSERT_TRUE(made.has_value());
    EXPECT_NE(made->controller.get(), nullptr);
    EXPECT_EQ(madeWith, QUrl(QStringLiteral("http://127.0.0.1:8080/onvif/device_service")));

    camera.endpoint = QStringLiteral("http://[bad");
    const auto failed = QCoro::waitFor(PTZControllerFactory::makeController(camera, {}, makers));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().errorCase(), OrlentisError::Case::invalidConfiguration);
    EXPECT_EQ(failed.error().message(), QStringLiteral("Invalid ONVIF URL"));
}
