#include "LiveStreaming/LivePayloadDelivery.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orlentis;

namespace {

// Records every call of both sink kinds into one shared journal, so the order across sinks and the
// stream can be checked.
struct Journal {
    std::vector<std::string> entries;
};

std::string kindOf(const LiveStreamEvent::Payload& payload)
{
    switch (payload.index()) {
    case 0: return "status";
    case 1: return "videoFormat";
    case 2: return "videoFrame";
    case 3: return "audioFormat";
    case 4: return "audioFrame";
    default: return "audioError";
    }
}

class RecordingCaptureSink : public LiveMediaCaptureSink {
public:
    explicit RecordingCaptureSink(Journal& journal) : m_journal(journal) {}
    void receive(const LiveStreamEvent::Payload& payload) override { m_journal.entries.push_back("capture:" + kindOf(payload)); }
    void interrupted(const QString& reason) override { m_journal.entries.push_back("interrupted:" + reason.toStdString()); }

private:
    Journal& m_journal;
};

class RecordingVideoSink : public LiveVideoFrameSink {
public:
    explicit RecordingVideoSink(Journal& journal) : m_journal(journal) {}
    void receive(const LiveVideoFrame&) override { m_journal.entries.push_back("video:videoFrame"); }
    void receiveFormat(const LiveVideoFormat&) override { m_journal.entries.push_back("video:videoFormat"); }

private:
    Journal& m_journal;
};

LiveVideoFormat format(QByteArray sps, double width)
{
    LiveVideoFormat f;
    f.parameterSets = {std::move(sps), QByteArray("\x68\xce", 2)};
    f.dimensions = LiveVideoDimensions{width, 720};
    return f;
}

std::vector<std::string> streamKinds(LiveEventStream& stream)
{
    std::vector<std::string> kinds;
    while (auto event = stream.tryNext())
        kinds.push_back("stream:" + kindOf(event->payload));
    return kinds;
}

} // namespace

TEST(LivePayloadDelivery, RoutesPayloadsToSinksAndStream)
{
    struct Case {
        const char* name;
        bool capture;
        bool video;
        std::vector<std::string> journal; // sink calls in order
        std::vector<std::string> stream;  // what reached the event stream
    };
    const std::vector<Case> cases{
        {"no sinks: everything through the stream", false, false, {},
         {"stream:status", "stream:videoFormat", "stream:videoFrame", "stream:audioFrame"}},
        {"video sink takes frames off the stream and sees the format ahead of them", false, true,
         {"video:videoFormat", "video:videoFrame"}, {"stream:status", "stream:videoFormat", "stream:audioFrame"}},
        {"capture sink sees every payload first", true, true,
         {"capture:status", "capture:videoFormat", "video:videoFormat", "capture:videoFrame", "video:videoFrame",
          "capture:audioFrame"},
         {"stream:status", "stream:videoFormat", "stream:audioFrame"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        auto stream = std::make_shared<LiveEventStream>(32);
        LivePayloadDelivery delivery(stream);
        if (c.capture)
            delivery.setCaptureSink(std::make_shared<RecordingCaptureSink>(journal));
        if (c.video)
            delivery.setVideoSink(std::make_shared<RecordingVideoSink>(journal));
        delivery.deliver(LiveStreamStatus::streaming());
        delivery.deliverVideoFrame(LiveVideoFrame{}, format("\x67\x42", 1280));
        delivery.deliver(LiveAudioFrame{});
        EXPECT_EQ(journal.entries, c.journal);
        EXPECT_EQ(streamKinds(*stream), c.stream);
    }
}

TEST(LivePayloadDelivery, EmitsAFormatOnlyWhenItChanges)
{
    auto stream = std::make_shared<LiveEventStream>(32);
    LivePayloadDelivery delivery(stream);
    delivery.deliverVideoFrame(LiveVideoFrame{}, format("\x67\x42", 1280));
    delivery.deliverVideoFrame(LiveVideoFrame{}, format("\x67\x42", 1280));
    delivery.deliverVideoFrame(LiveVideoFrame{}, format("\x67\x4d", 1280)); // new SPS
    delivery.deliverVideoFrame(LiveVideoFrame{}, format("\x67\x4d", 1920)); // new size
    EXPECT_EQ(streamKinds(*stream), (std::vector<std::string>{"stream:videoFormat", "stream:videoFrame",
                                                              "stream:videoFrame", "stream:videoFormat",
                                                              "stream:videoFrame", "stream:videoFormat",
                                                              "stream:videoFrame"}));
}

TEST(LivePayloadDelivery, VideoSinkGetsEachNewFormatOnTheMediaThreadAheadOfItsFrames)
{
    // The sink's renderer must be configured before the key frame that follows reaches it, so the
    // format cannot wait for the event stream's consumer.
    class ThreadRecordingSink : public LiveVideoFrameSink {
    public:
        void receive(const LiveVideoFrame&) override { record("frame"); }
        void receiveFormat(const LiveVideoFormat& format) override
        {
            record("format " + std::to_string(int(format.dimensions->width)));
        }
        std::vector<std::string> calls;
        std::vector<std::thread::id> threads;

    private:
        void record(std::string call)
        {
            calls.push_back(std::move(call));
            threads.push_back(std::this_thread::get_id());
        }
    };

    auto stream = std::make_shared<LiveEventStream>(32);
    LivePayloadDelivery delivery(stream);
    auto sink = std::make_shared<ThreadRecordingSink>();
    delivery.setVideoSink(sink);
    std::thread::id mediaThread;
    std::thread([&] {
        mediaThread = std::this_thread::get_id();
        delivery.deliverVideoFrame(LiveVideoFrame{}, format("\x67\x42", 1280));
        delivery.deliverVideoFrame(LiveVideoFrame{}, format("\x67\x42", 1280));
        delivery.deliverVideoFrame(LiveVideoFrame{}, format("\x67\x42", 1920));
    }).join();

    EXPECT_EQ(sink->calls, (std::vector<std::string>{"format 1280", "frame", "frame", "format 1920", "frame"}));
    EXPECT_EQ(sink->threads, std::vector<std::thread::id>(sink->calls.size(), mediaThread));
    std::vector<double> streamedWidths;
    while (auto event = stream->tryNext()) {
        const auto* streamed = std::get_if<LiveVideoFormat>(&event->payload);
        ASSERT_TRUE(streamed) << "only formats reach the stream while a video sink is attached";
        streamedWidths.push_back(streamed->dimensions->width);
    }
    EXPECT_EQ(streamedWidths, (std::vector<double>{1280, 1920}));
}

TEST(LivePayloadDelivery, DetachedSinksGetNothingFromTheNextPayloadOn)
{
    Journal journal;
    auto stream = std::make_shared<LiveEventStream>(32);
    LivePayloadDelivery delivery(stream);
    delivery.setCaptureSink(std::make_shared<RecordingCaptureSink>(journal));
    delivery.setVideoSink(std::make_shared<RecordingVideoSink>(journal));
    delivery.deliver(LiveVideoFrame{});
    delivery.setCaptureSink(nullptr);
    delivery.setVideoSink(nullptr);
    delivery.deliver(LiveVideoFrame{});
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"capture:videoFrame", "video:videoFrame"}));
    EXPECT_EQ(streamKinds(*stream), std::vector<std::string>{"stream:videoFrame"});
}

TEST(LivePayloadDelivery, CancelEndsTheStreamAndDropsLaterPayloads)
{
    Journal journal;
    auto stream = std::make_shared<LiveEventStream>(32);
    LivePayloadDelivery delivery(stream);
    delivery.setCaptureSink(std::make_shared<RecordingCaptureSink>(journal));
    delivery.interruptCapture(QStringLiteral("Stopped"));
    EXPECT_TRUE(delivery.cancel());
    EXPECT_FALSE(delivery.cancel());
    EXPECT_EQ(delivery.deliver(LiveStreamStatus::stopped())->kind, LiveEventStream::YieldOutcome::Kind::terminated);
    EXPECT_TRUE(stream->isFinished());
    EXPECT_EQ(journal.entries, std::vector<std::string>{"interrupted:Stopped"});
    EXPECT_TRUE(streamKinds(*stream).empty());
}

TEST(LivePayloadDelivery, ReportsWhatTheFullStreamDroppedAndNothingForFramesTheVideoSinkTook)
{
    using Kind = LiveEventStream::YieldOutcome::Kind;
    Journal journal;
    auto stream = std::make_shared<LiveEventStream>(2);
    LivePayloadDelivery delivery(stream);
    EXPECT_EQ(delivery.deliver(LiveAudioFrame{})->kind, Kind::enqueued);
    EXPECT_EQ(delivery.deliver(LiveVideoFrame{})->kind, Kind::enqueued);

    const auto full = delivery.deliver(LiveStreamStatus::streaming());
    ASSERT_EQ(full->kind, Kind::dropped);
    EXPECT_EQ(kindOf(full->droppedEvent->payload), "audioFrame");

    delivery.setVideoSink(std::make_shared<RecordingVideoSink>(journal));
    EXPECT_FALSE(delivery.deliver(LiveVideoFrame{}));
    EXPECT_EQ(streamKinds(*stream), (std::vector<std::string>{"stream:videoFrame", "stream:status"}));
}
