#include "CameraVideo/LiveVideoSnapshotter.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace orlentis {
namespace {

using namespace std::chrono_literals;

LiveVideoFrame makeFrame(bool isKeyFrame, LiveVideoCodec codec = LiveVideoCodec::h264)
{
    LiveVideoFrame frame;
    frame.codec = codec;
    frame.accessUnit = QByteArray("unit");
    frame.isKeyFrame = isKeyFrame;
    return frame;
}

LiveVideoFormat makeFormat()
{
    LiveVideoFormat format;
    format.parameterSets = {QByteArray("sps"), QByteArray("pps")};
    return format;
}

// A snapshotter with hand-moved clocks and an encoder the test controls.
struct Harness {
    std::shared_ptr<nimbra::ManualMonotonicClock> clock = std::make_shared<nimbra::ManualMonotonicClock>();
    std::shared_ptr<nimbra::ManualWallClock> wallClock = std::make_shared<nimbra::ManualWallClock>();
    std::mutex lock;
    std::condition_variable released;
    std::condition_variable entered;
    bool holdEncoder = false;
    bool encoderSucceeds = true;
    int encoderCalls = 0; // entered, finished or not
    int encodes = 0;
    std::vector<CameraSnapshot> snapshots;
    std::shared_ptr<LiveVideoSnapshotter> snapshotter;

    Harness()
    {
        snapshotter = LiveVideoSnapshotter::make(
            [this](const CameraSnapshot& snapshot) {
                std::lock_guard guard(lock);
                snapshots.push_back(snapshot);
            },
            clock, wallClock, [this](const LiveVideoFrame&, const LiveVideoFormat&) -> std::optional<QByteArray> {
                std::unique_lock guard(lock);
                ++encoderCalls;
                entered.notify_all();
                released.wait(guard, [this] { return !holdEncoder; });
                ++encodes;
                return encoderSucceeds ? std::optional<QByteArray>("jpeg") : std::nullopt;
            });
    }

    void offer(bool isKeyFrame = true, LiveVideoCodec codec = LiveVideoCodec::h264)
    {
        snapshotter->capture(makeFrame(isKeyFrame, codec));
        LiveVideoSnapshotter::queue().sync([] {});
    }
    // Returns once the encoder has been entered: a decode is then under way.
    void waitForEncoderCall()
    {
        std::unique_lock guard(lock);
        entered.wait(guard, [this] { return encoderCalls > 0; });
    }
    void release()
    {
        {
            std::lock_guard guard(lock);
            holdEncoder = false;
        }
        released.notify_all();
        LiveVideoSnapshotter::queue().sync([] {});
    }
    std::size_t delivered()
    {
        std::lock_guard guard(lock);
        return snapshots.size();
    }
};

const LiveVideoFormat kH264 = makeFormat();

TEST(LiveVideoSnapshotter, TakesAKeyFrameEveryThirtySecondsAndRetriesFailuresAfterFive)
{
    Harness h;
    h.snapshotter->start();
    h.offer();
    EXPECT_EQ(h.encodes, 0) << "no format yet";
    h.snapshotter->update(kH264);
    h.offer(false);
    h.offer(true, LiveVideoCodec::h265);
    EXPECT_EQ(h.encodes, 0) << "not a key frame, or another codec";

    h.wallClock->set(nimbra::Date::fromSecondsSinceReferenceDate(1000));
    h.offer();
    ASSERT_EQ(h.delivered(), 1u);
    EXPECT_EQ(h.snapshots[0].jpegData(), QByteArray("jpeg"));
    EXPECT_EQ(h.snapshots[0].capturedAt().secondsSinceReferenceDate(), 1000);

    h.clock->advance(29s);
    h.offer();
    EXPECT_EQ(h.delivered(), 1u);
    h.clock->advance(1s);
    h.encoderSucceeds = false;
    h.offer();
    EXPECT_EQ(h.encodes, 2);
    EXPECT_EQ(h.delivered(), 1u);

    h.clock->advance(4s);
    h.offer();
    EXPECT_EQ(h.encodes, 2);
    h.clock->advance(1s);
    h.encoderSucceeds = true;
    h.offer();
    EXPECT_EQ(h.delivered(), 2u);
}

TEST(LiveVideoSnapshotter, RestartOrSuspensionDuringADecodeDeliversNothing)
{
    for (const bool suspend : {false, true}) {
        Harness h;
        h.snapshotter->start();
        h.snapshotter->update(kH264);
        h.holdEncoder = true;
        h.snapshotter->capture(makeFrame(true));
        // The decode must be under way before the restart or suspension. Run on the shared queue
        // after a restart, the capture would find its generation gone and free the gate at once,
        // and the capture below would be taken and delivered.
        h.waitForEncoderCall();
        if (suspend) {
            h.snapshotter->setSuspended(true);
        } else {
            h.snapshotter->stop();
            h.snapshotter->start();
            h.snapshotter->update(kH264);
        }
        h.snapshotter->capture(makeFrame(true)); // still in flight
        h.release();
        EXPECT_EQ(h.delivered(), 0u) << "suspend=" << suspend;
        EXPECT_FALSE(h.snapshotter->gate().inFlight);
        EXPECT_FALSE(h.snapshotter->gate().nextCapture);

        if (suspend)
            h.snapshotter->setSuspended(false);
        h.offer();
        EXPECT_EQ(h.delivered(), 1u) << "the next key frame is taken at once; suspend=" << suspend;
    }
}

TEST(LiveVideoSnapshotter, StaysSuspendedAcrossStopAndStart)
{
    Harness h;
    h.snapshotter->setSuspended(true);
    h.snapshotter->start();
    h.snapshotter->update(kH264);
    h.offer();
    EXPECT_EQ(h.encodes, 0);
    h.snapshotter->setSuspended(false);
    h.offer();
    EXPECT_EQ(h.delivered(), 1u);
}

} // namespace
} // namespace orlentis

namespace orlentis {
namespace {

// A process that leaves main() mid-encode: the encode under way finishes before the application
// object is torn down, and the still queued behind it is dropped rather than encoded into QtGui's
// teardown.
TEST(LiveVideoSnapshotter, ExitWaitsForTheEncodeUnderWayAndDropsTheRest)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(SNAPSHOT_EXIT_CHILD), QStringList());
    ASSERT_TRUE(child.waitForFinished(60'000));
    const std::string output = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_EQ(output, "encode ran with the application whole\nencodes 1\n");
}

} // namespace
} // namespace orlentis
