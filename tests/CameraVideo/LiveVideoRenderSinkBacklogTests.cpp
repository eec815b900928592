#include "CameraVideo/LiveVideoRenderSink.h"
#include "VideoFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>

namespace orlentis {

// Holds the sink's decode queue, so the renderer (H.264) or the software decoder (AV1) falls
// behind the feed by exactly the frames the test offers.
class LiveVideoRenderSinkProbe {
public:
    explicit LiveVideoRenderSinkProbe(LiveVideoRenderSink& sink) : m_sink(sink)
    {
        std::shared_future<void> released = m_release.get_future().share();
        m_sink.m_decodeQueue->async([released] { released.wait(); });
    }
    ~LiveVideoRenderSinkProbe() { release(); }

    void release()
    {
        if (!m_released) {
            m_released = true;
            m_release.set_value();
        }
    }

    static int softwareDecoderThreads(LiveVideoRenderSink& sink)
    {
        return sink.onQueue([&] { return sink.m_softwareDecoder ? sink.m_softwareDecoder->threads() : 0; });
    }

private:
    LiveVideoRenderSink& m_sink;
    std::promise<void> m_release;
    bool m_released = false;
};

namespace {

using EventKind = LiveVideoRenderSinkEvent::Kind;
using namespace std::chrono_literals;

struct Events {
    std::mutex lock;
    std::vector<LiveVideoRenderSinkEvent> all;

    LiveVideoRenderSink::EventHandler handler()
    {
        return [this](const LiveVideoRenderSinkEvent& event) {
            std::lock_guard guard(lock);
            all.push_back(event);
        };
    }
    std::vector<LiveVideoRenderSinkEvent> take()
    {
        std::lock_guard guard(lock);
        return std::exchange(all, {});
    }
};

// Offers one frame and waits for the sink queue only (the decode queue may be held).
void offer(LiveVideoRenderSink& sink, const LiveVideoFrame& frame)
{
    sink.enqueue(frame);
    sink.diagnostics(false, {});
}

QString field(const QString& diagnostics, const QString& name)
{
    for (const QString& part : diagnostics.split(u' ')) {
        if (part.startsWith(name + u'='))
            return part.mid(name.size() + 1);
    }
    return {};
}

const LiveVideoRenderSinkEvent kRendererBehind{
    EventKind::waitingForKeyFrame, QStringLiteral("The video renderer is behind; frames are being skipped until the next key frame.")};
const LiveVideoRenderSinkEvent kReset{EventKind::waitingForKeyFrame,
                                      QStringLiteral("The video renderer was reset and is waiting for the next key frame.")};

test::DemuxedClip makeClip(const QString& folder, const QString& name, const QStringList& encoder)
{
    const auto path = test::makeQuadrantClip(folder, {name, QStringLiteral("yuv420p"), encoder});
    if (!path)
        return {};
    return test::demux(*path).value_or(test::DemuxedClip{});
}

TEST(LiveVideoRenderSinkBacklog, RendererRefusalsStallAfter120AndTheHealthCheckAfter15Seconds)
{
    QTemporaryDir folder;
    const auto clip = makeClip(folder.path(), QStringLiteral("h264"),
                               {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"),
                                QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("10")});
    ASSERT_FALSE(clip.frames.empty());
    const LiveVideoFrame& keyFrame = clip.frames.front();
    ASSERT_TRUE(keyFrame.isKeyFrame);

    auto clock = std::make_shared<nimbra::ManualMonotonicClock>();
    LiveVideoRenderSink sink(QStringLiteral("refusals"), clock);
    Events events;
    sink.setEventHandler(events.handler());
    sink.configure(clip.format);
    offer(sink, keyFrame);
    sink.waitUntilIdle();

    LiveVideoRenderSinkProbe hold(sink);
    for (int i = 0; i < VideoRenderer::kMaximumQueued; ++i)
        offer(sink, keyFrame);
    EXPECT_TRUE(events.take().empty());

    // Every refused key frame restarts the skip; the 120th refusal in a row is a stall.
    for (int refusal = 1; refusal < LiveVideoRenderSink::kStalledNotReadyFrames; ++refusal)
        offer(sink, keyFrame);
    auto seen = events.take();
    ASSERT_EQ(seen.size(), std::size_t(LiveVideoRenderSink::kStalledNotReadyFrames - 1));
    for (const auto& event : seen)
        EXPECT_EQ(event, kRendererBehind);
    offer(sink, keyFrame);
    EXPECT_EQ(events.take(),
              (std::vector<LiveVideoRenderSinkEvent>{
                  kRendererBehind, {EventKind::stalled, QStringLiteral("Video renderer stopped accepting frames.")}, kReset}));

    // A new run of refusals: the health check reports it once it has lasted 15 s.
    const LiveVideoRenderSinkEvent healthStall{
        EventKind::stalled, QStringLiteral("Video frames are arriving, but the display renderer is not accepting them.")};
    const auto check = [&] {
        sink.checkHealth();
        sink.diagnostics(false, {});
        return events.take();
    };
    offer(sink, keyFrame);
    EXPECT_EQ(events.take(), std::vector<LiveVideoRenderSinkEvent>{kRendererBehind});
    clock->advance(15s - 1ns);
    EXPECT_TRUE(check().empty());
    clock->advance(1ns);
    EXPECT_EQ(check(), (std::vector<LiveVideoRenderSinkEvent>{healthStall, kReset}));
    EXPECT_TRUE(check().empty()); // recovery stopped the stall clock

    offer(sink, keyFrame);
    events.take();
    clock->advance(14s);
    EXPECT_TRUE(check().empty());
    clock->advance(1s);
    EXPECT_EQ(check(), (std::vector<LiveVideoRenderSinkEvent>{healthStall, kReset}));

    // The renderer catches up: the next key frame is taken and reports the recovery.
    hold.release();
    sink.waitUntilIdle();
    const auto before = sink.latestFrame()->sequence();
    offer(sink, keyFrame);
    sink.waitUntilIdle();
    EXPECT_EQ(events.take(),
              (std::vector<LiveVideoRenderSinkEvent>{{EventKind::recovered, QStringLiteral("Video rendering recovered.")}}));
    EXPECT_GT(sink.latestFrame()->sequence(), before);
}

TEST(LiveVideoRenderSinkBacklog, EightFramesWaitingForTheSinkQueueOpenAGapUntilTheNextKeyFrame)
{
    QTemporaryDir folder;
    const auto clip = makeClip(folder.path(), QStringLiteral("h264"),
                               {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"),
                                QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("10")});
    ASSERT_GE(clip.frames.size(), 11u);
    ASSERT_TRUE(clip.frames[10].isKeyFrame);

    // The handler runs on the sink queue: holding it in the first event holds the queue.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Events events;
    LiveVideoRenderSink sink(QStringLiteral("gate"));
    sink.setEventHandler([&, handler = events.handler()](const LiveVideoRenderSinkEvent& event) {
        if (event.kind == EventKind::decodeFailed)
            released.wait();
        handler(event);
    });
    sink.configure(clip.format);
    sink.enqueue(clip.frames[0]);
    sink.waitUntilIdle();
    sink.handleDecodeFailure(QStringLiteral("damaged"));

    for (std::size_t i = 1; i <= 8; ++i)
        sink.enqueue(clip.frames[i]);
    sink.enqueue(clip.frames[9]);  // the ninth waiting: dropped, opens the gap
    sink.enqueue(clip.frames[10]); // dropped too, although a key frame
    release.set_value();
    sink.waitUntilIdle();
    const LiveVideoRenderSinkEvent behind{
        EventKind::waitingForKeyFrame, QStringLiteral("The device is behind on video; frames are being skipped until the next key frame.")};
    const auto seen = events.take();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, EventKind::decodeFailed);
    EXPECT_EQ(seen[1], kReset);
    EXPECT_EQ(seen[2], behind);
    EXPECT_TRUE(sink.diagnostics(false, {}).endsWith(QStringLiteral(" pendingFrames=0 enqueuedFrames=1 droppedFrames=8 "
                                                                     "droppedBehind=2 droppedAwaitingKeyFrame=0")));

    sink.enqueue(clip.frames[1]); // still in the gap
    sink.enqueue(clip.frames[0]); // the key frame closes it
    sink.waitUntilIdle();
    EXPECT_EQ(events.take(),
              (std::vector<LiveVideoRenderSinkEvent>{{EventKind::recovered, QStringLiteral("Video rendering recovered.")}}));
    EXPECT_TRUE(sink.diagnostics(false, {}).contains(QStringLiteral("droppedBehind=2 droppedAwaitingKeyFrame=1")));
}

TEST(LiveVideoRenderSinkBacklog, AV1DecoderBehindSkipsToTheKeyFrameAndReopensPipelined)
{
    QTemporaryDir folder;
    const auto clip = makeClip(folder.path(), QStringLiteral("av1"),
                               {QStringLiteral("-c:v"), QStringLiteral("libaom-av1"), QStringLiteral("-cpu-used"),
                                QStringLiteral("8"), QStringLiteral("-usage"), QStringLiteral("realtime"),
                                QStringLiteral("-g"), QStringLiteral("10")});
    ASSERT_GE(clip.frames.size(), 12u);
    ASSERT_TRUE(clip.frames[0].isKeyFrame);
    ASSERT_TRUE(clip.frames[10].isKeyFrame);

    LiveVideoRenderSink sink(QStringLiteral("av1behind"));
    Events events;
    sink.setEventHandler(events.handler());
    sink.configure(clip.format);
    if (LiveVideoRenderSinkProbe::softwareDecoderThreads(sink) < 2)
        GTEST_SKIP() << "a single decoder thread never asks for the pipelined reopen";
    const QString plainDecoder = field(sink.diagnostics(false, {}), QStringLiteral("decoder"));
    const int threadsInUse = DecoderThreadBudget::shared()->inUse();
    ASSERT_TRUE(plainDecoder.startsWith(QStringLiteral("dav1d-")));

    {
        LiveVideoRenderSinkProbe hold(sink);
        for (int i = 0; i < LiveVideoRenderSink::kMaximumPendingDecodes; ++i)
            offer(sink, clip.frames[std::size_t(i)]);
        EXPECT_EQ(field(sink.diagnostics(false, {}), QStringLiteral("pendingDecodes")), QStringLiteral("6"));
        for (std::size_t i = LiveVideoRenderSink::kMaximumPendingDecodes; i < 10; ++i)
            offer(sink, clip.frames[i]);
        const QString line = sink.diagnostics(false, {});
        EXPECT_EQ(field(line, QStringLiteral("pendingDecodes")), QStringLiteral("6"));
        EXPECT_EQ(field(line, QStringLiteral("droppedFrames")), QStringLiteral("4"));
    }
    sink.waitUntilIdle();
    EXPECT_EQ(events.take(),
              (std::vector<LiveVideoRenderSinkEvent>{
                  {EventKind::waitingForKeyFrame,
                   QStringLiteral("The AV1 decoder is behind; frames are being skipped until the next key frame.")}}));
    EXPECT_EQ(field(sink.diagnostics(false, {}), QStringLiteral("decoder")), plainDecoder);

    // The key frame is the first the new decoder sees, and it plays on.
    const auto before = sink.latestFrame()->sequence();
    for (std::size_t i = 10; i < clip.frames.size(); ++i) {
        sink.enqueue(clip.frames[i]);
        sink.waitUntilIdle();
    }
    const QString line = sink.diagnostics(false, {});
    EXPECT_EQ(field(line, QStringLiteral("decoder")), plainDecoder + QStringLiteral("-pipelined"));
    EXPECT_EQ(field(line, QStringLiteral("droppedFrames")), QStringLiteral("0"));
    EXPECT_EQ(field(line, QStringLiteral("pendingDecodes")), QStringLiteral("0"));
    EXPECT_GT(sink.latestFrame()->sequence(), before);
    EXPECT_TRUE(events.take().empty());
    // The reopened decoder runs as many threads as before and is counted for all of them.
    EXPECT_EQ(DecoderThreadBudget::shared()->inUse(), threadsInUse);
}

TEST(LiveVideoRenderSinkBacklog, ASingleThreadAV1DecoderIsNeverReopenedPipelined)
{
    QTemporaryDir folder;
    const auto clip = makeClip(folder.path(), QStringLiteral("av1"),
                               {QStringLiteral("-c:v"), QStringLiteral("libaom-av1"), QStringLiteral("-cpu-used"),
                                QStringLiteral("8"), QStringLiteral("-usage"), QStringLiteral("realtime"),
                                QStringLiteral("-g"), QStringLiteral("10")});
    ASSERT_GE(clip.frames.size(), 12u);
    ASSERT_TRUE(clip.frames[10].isKeyFrame);

    // Other streams hold all but one of the decoder threads: this one decodes single-threaded.
    const auto budget = DecoderThreadBudget::shared();
    std::vector<DecoderThreadBudget::Lease> others;
    while (budget->capacity() - budget->inUse() > 1)
        others.push_back(DecoderThreadBudget::acquire(budget, budget->capacity()));

    LiveVideoRenderSink sink(QStringLiteral("av1single"));
    sink.configure(clip.format);
    ASSERT_EQ(LiveVideoRenderSinkProbe::softwareDecoderThreads(sink), 1);
    const QString decoder = field(sink.diagnostics(false, {}), QStringLiteral("decoder"));
    {
        LiveVideoRenderSinkProbe hold(sink);
        for (std::size_t i = 0; i < 10; ++i)
            offer(sink, clip.frames[i]);
        EXPECT_EQ(field(sink.diagnostics(false, {}), QStringLiteral("droppedFrames")), QStringLiteral("4"));
    }
    for (std::size_t i = 10; i < clip.frames.size(); ++i) {
        sink.enqueue(clip.frames[i]);
        sink.waitUntilIdle();
    }
    EXPECT_EQ(field(sink.diagnostics(false, {}), QStringLiteral("decoder")), decoder);
}

// Decodes still queued when the sink changes course come back stale and are never shown.
TEST(LiveVideoRenderSinkBacklog, AV1ResultsScheduledBeforeAChangeOfCourseAreNeverShown)
{
    QTemporaryDir folder;
    const auto clip = makeClip(folder.path(), QStringLiteral("av1"),
                               {QStringLiteral("-c:v"), QStringLiteral("libaom-av1"), QStringLiteral("-cpu-used"),
                                QStringLiteral("8"), QStringLiteral("-usage"), QStringLiteral("realtime"),
                                QStringLiteral("-g"), QStringLiteral("10")});
    ASSERT_GE(clip.frames.size(), 3u);
    LiveVideoFormat resized = clip.format;
    resized.dimensions = LiveVideoDimensions{640, 480};

    const std::vector<std::pair<const char*, std::function<void(LiveVideoRenderSink&)>>> changes = {
        {"stop", [](LiveVideoRenderSink& sink) { sink.stop(QStringLiteral("test")); }},
        {"configure", [&](LiveVideoRenderSink& sink) { sink.configure(resized); }},
        {"recovery", [](LiveVideoRenderSink& sink) {
             sink.handleDecodeFailure(QStringLiteral("damaged"));
             sink.diagnostics(false, {});
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        LiveVideoRenderSink sink(QStringLiteral("stale"));
        sink.configure(clip.format);
        {
            LiveVideoRenderSinkProbe hold(sink);
            for (std::size_t i = 0; i < 3; ++i)
                offer(sink, clip.frames[i]);
            change(sink);
        }
        sink.waitUntilIdle();
        EXPECT_EQ(sink.latestFrame()->sequence(), 0u);
        EXPECT_EQ(field(sink.diagnostics(false, {}), QStringLiteral("pendingDecodes")), QStringLiteral("0"));
    }
}

} // namespace
} // namespace orlentis
