#include "LiveStreaming/LiveEventStream.h"

#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace orlentis;

namespace {

LiveStreamEvent status(LiveStreamStatus value) { return {value}; }
LiveStreamEvent videoFrame(std::int64_t time)
{
    LiveVideoFrame frame;
    frame.presentationTime = {time, 90000};
    return {frame};
}
LiveStreamEvent audioFrame(std::int64_t time)
{
    LiveAudioFrame frame;
    frame.presentationTime = {time, 8000};
    return {frame};
}
LiveStreamEvent videoFormat(int width)
{
    LiveVideoFormat format;
    format.dimensions = LiveVideoDimensions{double(width), 480};
    return {format};
}

std::string tagged(char tag, long long value)
{
    std::string text(1, tag);
    text.append(std::to_string(value));
    return text;
}

// A compact description of an event for table comparisons: "S" status, "F<w>" format, "V<t>" video
// frame, "A<t>" audio frame, "E" audio error.
std::string describe(const LiveStreamEvent& event)
{
    return std::visit(
        [](const auto& payload) -> std::string {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, LiveStreamStatus>)
                return "S";
            else if constexpr (std::is_same_v<T, LiveVideoFormat>)
                return tagged('F', static_cast<long long>(payload.dimensions->width));
            else if constexpr (std::is_same_v<T, LiveVideoFrame>)
                return tagged('V', payload.presentationTime.value);
            else if constexpr (std::is_same_v<T, LiveAudioFrame>)
                return tagged('A', payload.presentationTime.value);
            else if constexpr (std::is_same_v<T, LiveAudioFormat>)
                return "a";
            else
                return "E";
        },
        event.payload);
}

std::vector<std::string> drain(LiveEventStream& stream)
{
    std::vector<std::string> seen;
    while (auto event = stream.tryNext())
        seen.push_back(describe(*event));
    return seen;
}

} // namespace

TEST(LiveEventStream, DropsOnlyTheOldestFramesWhenFull)
{
    struct Case {
        const char* name;
        std::size_t capacity;
        std::vector<LiveStreamEvent> input;
        std::vector<std::string> kept;
        std::vector<std::string> dropped; // as the yields reported them
    };
    const std::vector<Case> cases{
        {"under the bound keeps everything", 4,
         {status(LiveStreamStatus::connecting()), videoFormat(640), videoFrame(1)}, {"S", "F640", "V1"}, {}},
        {"oldest frame goes, format before it stays", 3,
         {videoFormat(640), videoFrame(1), videoFrame(2), videoFrame(3)}, {"F640", "V2", "V3"}, {"V1"}},
        {"audio and video frames are both frames", 3,
         {audioFrame(1), videoFormat(640), videoFrame(2), audioFrame(3)}, {"F640", "V2", "A3"}, {"A1"}},
        {"a format is kept even when it arrives into a full buffer", 2,
         {videoFrame(1), videoFrame(2), videoFormat(800), videoFrame(3)}, {"F800", "V3"}, {"V1", "V2"}},
        {"control events only: the incoming frame is dropped", 2,
         {status(LiveStreamStatus::connecting()), videoFormat(640), videoFrame(1)}, {"S", "F640"}, {"V1"}},
        {"control events only: a status goes in over the bound", 2,
         {status(LiveStreamStatus::connecting()), videoFormat(640), status(LiveStreamStatus::streaming())},
         {"S", "F640", "S"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveEventStream stream(c.capacity);
        std::vector<std::string> dropped;
        for (const auto& event : c.input) {
            const auto outcome = stream.yield(event);
            if (outcome.kind == LiveEventStream::YieldOutcome::Kind::dropped) {
                ASSERT_TRUE(outcome.droppedEvent);
                dropped.push_back(describe(*outcome.droppedEvent));
            } else {
                EXPECT_EQ(outcome.kind, LiveEventStream::YieldOutcome::Kind::enqueued);
                EXPECT_FALSE(outcome.droppedEvent);
            }
        }
        EXPECT_EQ(drain(stream), c.kept);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(stream.droppedFrameCount(), c.dropped.size());
    }
}

TEST(LiveEventStream, FinishDeliversWhatIsBufferedThenNothing)
{
    LiveEventStream stream(8);
    stream.yield(videoFrame(1));
    stream.finish();
    EXPECT_EQ(stream.yield(videoFrame(2)).kind, LiveEventStream::YieldOutcome::Kind::terminated);
    EXPECT_TRUE(stream.isFinished());
    EXPECT_EQ(drain(stream), std::vector<std::string>{"V1"});
}

namespace {

QCoro::Task<> consume(LiveEventStream& stream, std::vector<std::string>& seen, QThread*& resumedOn, bool& ended)
{
    while (auto event = co_await stream.next()) {
        seen.push_back(describe(*event));
        resumedOn = QThread::currentThread();
    }
    ended = true;
}

} // namespace

TEST(LiveEventStream, AwaitingConsumerResumesOnItsOwnThreadForEventsFromAnother)
{
    LiveEventStream stream(1000);
    std::vector<std::string> seen;
    QThread* resumedOn = nullptr;
    bool ended = false;
    auto task = consume(stream, seen, resumedOn, ended);

    std::thread producer([&] {
        stream.yield(status(LiveStreamStatus::connecting()));
        for (int i = 0; i < 200; ++i)
            stream.yield(videoFrame(i));
        stream.finish();
    });
    producer.join();
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return ended; }));

    ASSERT_EQ(seen.size(), 201u);
    EXPECT_EQ(seen.front(), "S");
    EXPECT_EQ(seen.back(), "V199");
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST(LiveEventStream, ConsumerWaitingOnAnEmptyStreamWakesAtFinish)
{
    LiveEventStream stream(4);
    std::vector<std::string> seen;
    QThread* resumedOn = nullptr;
    bool ended = false;
    auto task = consume(stream, seen, resumedOn, ended);
    EXPECT_FALSE(ended);
    std::thread([&] { stream.finish(); }).join();
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return ended; }));
    EXPECT_TRUE(seen.empty());
}
