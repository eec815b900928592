#include "CameraVideo/LiveVideoRenderSink.h"
#include "VideoFixtures.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace orlentis {
namespace {

using Kind = LiveVideoRenderSinkEvent::Kind;

const QStringList kX264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("0"),
                        QStringLiteral("-g"), QStringLiteral("10")};
const QStringList kX265{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-x265-params"),
                        QStringLiteral("log-level=error:bframes=0:keyint=10")};
const QStringList kAom{QStringLiteral("-c:v"), QStringLiteral("libaom-av1"), QStringLiteral("-cpu-used"),
                       QStringLiteral("8"), QStringLiteral("-usage"), QStringLiteral("realtime"), QStringLiteral("-g"),
                       QStringLiteral("10")};

struct EventLog {
    std::mutex lock;
    std::vector<LiveVideoRenderSinkEvent> events;

    LiveVideoRenderSink::EventHandler handler()
    {
        return [this](const LiveVideoRenderSinkEvent& event) {
            std::lock_guard guard(lock);
            events.push_back(event);
        };
    }
    std::vector<Kind> kinds()
    {
        std::lock_guard guard(lock);
        std::vector<Kind> result;
        for (const auto& event : events)
            result.push_back(event.kind);
        return result;
    }
};

// Feeds frames as a live source at the pace the sink takes them.
void play(LiveVideoRenderSink& sink, const std::vector<LiveVideoFrame>& frames)
{
    for (const auto& frame : frames) {
        sink.enqueue(frame);
        sink.waitUntilIdle();
    }
}

QImage paintedPicture(LiveVideoRenderSink& sink, QSize size)
{
    QImage surface(size, QImage::Format_RGB32);
    surface.fill(Qt::magenta);
    QPainter painter(&surface);
    sink.paint(painter, QRectF(QPointF(), QSizeF(size)));
    painter.end();
    return surface;
}

class LiveVideoRenderSinkClips : public ::testing::TestWithParam<test::ClipRecipe> {};

// Each clip carries four flat quadrants; wrong chroma order, bit shifts, matrix, range or
// orientation all move at least one quadrant's colour far off.
TEST_P(LiveVideoRenderSinkClips, PaintsEachQuadrantInItsColour)
{
    QTemporaryDir folder;
    const test::ClipRecipe& recipe = GetParam();
    const auto path = test::makeQuadrantClip(folder.path(), recipe);
    ASSERT_TRUE(path);
    const auto clip = test::demux(*path);
    ASSERT_TRUE(clip);
    ASSERT_FALSE(clip->frames.empty());

    LiveVideoRenderSink sink(recipe.name);
    EventLog log;
    sink.setEventHandler(log.handler());
    sink.setDisplaySize(QSize(480, 360));
    sink.configure(clip->format);
    play(sink, clip->frames);

    EXPECT_TRUE(log.kinds().empty()) << LiveVideoRenderSinkEvent::kindName(log.kinds().front()).toStdString();
    EXPECT_EQ(sink.latestFrame()->image().size(), QSize(480, 360));
    const QImage picture = paintedPicture(sink, QSize(480, 360));
    const auto expected = recipe.grey ? test::kGreyQuadrants : test::kColourQuadrants;
    const auto colours = test::quadrantColours(picture);
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(test::colourDistance(colours[i], expected[i]), 10)
            << "quadrant " << i << " shows " << std::hex << colours[i] << " for " << expected[i];
    }
    EXPECT_TRUE(sink.diagnostics(true, QRectF(0, 0, 480, 360)).contains(QStringLiteral("droppedFrames=0")));
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, LiveVideoRenderSinkClips,
    ::testing::Values(test::ClipRecipe{QStringLiteral("h264"), QStringLiteral("yuv420p"), kX264},
                      test::ClipRecipe{QStringLiteral("h265"), QStringLiteral("yuv420p"), kX265},
                      test::ClipRecipe{QStringLiteral("av1"), QStringLiteral("yuv420p"), kAom},
                      test::ClipRecipe{QStringLiteral("av1_10bit"), QStringLiteral("yuv420p10le"), kAom},
                      test::ClipRecipe{QStringLiteral("av1_grey"), QStringLiteral("gray"), kAom, true},
                      test::ClipRecipe{QStringLiteral("av1_444"), QStringLiteral("yuv444p"), kAom}),
    [](const auto& info) { return info.param.name.toStdString(); });

TEST(LiveVideoRenderSink, TwelveBitAV1FailsEachPictureWithTheFormatSentence)
{
    QTemporaryDir folder;
    const auto path = test::makeQuadrantClip(folder.path(), {QStringLiteral("av1_12bit"), QStringLiteral("yuv420p12le"), kAom});
    ASSERT_TRUE(path);
    const auto clip = test::demux(*path);
    ASSERT_TRUE(clip);

    LiveVideoRenderSink sink(QStringLiteral("twelve"));
    EventLog log;
    sink.setEventHandler(log.handler());
    sink.configure(clip->format);
    play(sink, {clip->frames.front()});

    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.front(),
              (LiveVideoRenderSinkEvent{Kind::decodeFailed, QStringLiteral("Video decoder failed: The AV1 picture format is "
                                                                           "not supported: 12 bits per component.")}));
    EXPECT_TRUE(sink.latestFrame()->image().isNull());
}

TEST(LiveVideoRenderSink, TruncatedAccessUnitFailsThenWaitsForKeyFrameThenRecovers)
{
    QTemporaryDir folder;
    const auto path = test::makeQuadrantClip(folder.path(), {QStringLiteral("h264"), QStringLiteral("yuv420p"), kX264});
    ASSERT_TRUE(path);
    auto clip = test::demux(*path);
    ASSERT_TRUE(clip);
    ASSERT_GE(clip->frames.size(), 12u);
    ASSERT_TRUE(clip->frames[10].isKeyFrame);
    ASSERT_FALSE(clip->frames[3].isKeyFrame);
    // The length prefix still promises the whole unit, as when a packet is lost mid-frame.
    clip->frames[3].accessUnit.truncate(clip->frames[3].accessUnit.size() / 2);

    LiveVideoRenderSink sink(QStringLiteral("truncated"));
    EventLog log;
    sink.setEventHandler(log.handler());
    sink.configure(clip->format);
    play(sink, clip->frames);

    EXPECT_EQ(log.kinds(), (std::vector<Kind>{Kind::decodeFailed, Kind::waitingForKeyFrame, Kind::recovered}));
    EXPECT_TRUE(log.events[0].message.startsWith(QStringLiteral("Video decoder failed: ")));
    EXPECT_EQ(log.events[1].message, QStringLiteral("The video renderer was reset and is waiting for the next key frame."));
    EXPECT_EQ(log.events[2].message, QStringLiteral("Video rendering recovered."));
    EXPECT_LE(test::colourDistance(test::quadrantColours(sink.latestFrame()->image())[0], 0xFF0000), 10);
}

} // namespace
} // namespace orlentis

namespace orlentis {
namespace {

class LiveVideoRenderSinkLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto path = test::makeQuadrantClip(m_folder.path(), {QStringLiteral("h264"), QStringLiteral("yuv420p"), kX264, false, 320, 240, 1});
        ASSERT_TRUE(path);
        auto demuxed = test::demux(*path);
        ASSERT_TRUE(demuxed);
        clip = std::move(*demuxed);
    }

    QTemporaryDir m_folder;
    test::DemuxedClip clip;
};

TEST_F(LiveVideoRenderSinkLifecycle, DiagnosticsOfANewSinkAndStopSummaryBeforeTheReset)
{
    LiveVideoRenderSink sink(QStringLiteral("lifecycle"));
    EXPECT_EQ(sink.diagnostics(false, QRectF(0, 0, 640.9, 360.2)),
              QStringLiteral("readyForDisplay=false displayEnabled=true presentationSuspended=false attachedToWindow=false "
                             "bounds=640x360 rendererStatus=unknown videoSynchronizerRate=0.0 decoder=none pendingDecodes=0 "
                             "pendingFrames=0 enqueuedFrames=0 droppedFrames=0 droppedBehind=0 droppedAwaitingKeyFrame=0"));

    sink.configure(clip.format);
    play(sink, clip.frames);
    const int frames = int(clip.frames.size());
    EXPECT_EQ(sink.stop(QStringLiteral("test")),
              QStringLiteral("enqueuedFrames=%1 formatPresent=true formatDescriptionPresent=true rendererStatus=rendering "
                             "droppedBehind=0 droppedAwaitingKeyFrame=0")
                  .arg(frames));
    EXPECT_TRUE(sink.diagnostics(true, {}).contains(QStringLiteral("decoder=none")));

    // Stopped sinks drop frames until configured again, then play.
    const auto before = sink.latestFrame()->sequence();
    play(sink, clip.frames);
    EXPECT_EQ(sink.latestFrame()->sequence(), before);
    sink.configure(clip.format);
    play(sink, clip.frames);
    EXPECT_GT(sink.latestFrame()->sequence(), before);
}

TEST_F(LiveVideoRenderSinkLifecycle, DisabledDisplayStillDecodesButShowsNothing)
{
    LiveVideoRenderSink sink(QStringLiteral("hidden"));
    sink.setDisplayEnabled(false);
    sink.configure(clip.format);
    play(sink, clip.frames);
    EXPECT_TRUE(sink.latestFrame()->image().isNull());
    EXPECT_TRUE(sink.diagnostics(true, {}).contains(QStringLiteral("enqueuedFrames=%1").arg(clip.frames.size())));

    sink.setDisplayEnabled(true);
    play(sink, clip.frames);
    EXPECT_FALSE(sink.latestFrame()->image().isNull());
}

TEST_F(LiveVideoRenderSinkLifecycle, UnusableParameterSetsLeaveTheSinkUnconfigured)
{
    LiveVideoFormat oneSet = clip.format;
    oneSet.parameterSets.resize(1);
    LiveVideoFormat twoForH265 = clip.format;
    twoForH265.codec = LiveVideoCodec::h265;
    for (const auto& format : {oneSet, twoForH265}) {
        LiveVideoRenderSink sink(QStringLiteral("unconfigured"));
        sink.configure(format);
        play(sink, clip.frames);
        EXPECT_TRUE(sink.latestFrame()->image().isNull());
        EXPECT_TRUE(sink.stop(QString()).contains(QStringLiteral("formatPresent=true formatDescriptionPresent=false")));
    }
}

TEST_F(LiveVideoRenderSinkLifecycle, SameFormatChangesNothingAndTheHandlerMayCallBackIn)
{
    LiveVideoRenderSink sink(QStringLiteral("reentrant"));
    sink.configure(clip.format);
    play(sink, {clip.frames[0], clip.frames[1]});
    sink.configure(clip.format); // no flush: the next frame that is not a key frame still plays
    const auto before = sink.latestFrame()->sequence();
    play(sink, {clip.frames[2]});
    EXPECT_GT(sink.latestFrame()->sequence(), before);

    // Any event: the handler reconfigures and stops from inside the sink's own work.
    std::vector<QString> summaries;
    sink.setEventHandler([&](const LiveVideoRenderSinkEvent&) {
        sink.configure(clip.format);
        summaries.push_back(sink.stop(QStringLiteral("from handler")));
    });
    sink.handleDecodeFailure(QStringLiteral("bad slice"));
    sink.waitUntilIdle();
    ASSERT_EQ(summaries.size(), 2u); // decodeFailed, then the reset's waitingForKeyFrame
    EXPECT_TRUE(summaries[1].contains(QStringLiteral("formatPresent=true formatDescriptionPresent=true"))); // configured again after the first stop
}

} // namespace
} // namespace orlentis

namespace orlentis {
namespace {

TEST_F(LiveVideoRenderSinkLifecycle, DecodeFailureNotificationsWhileWaitingForAKeyFrameAreDuplicates)
{
    LiveVideoRenderSink sink(QStringLiteral("notifications"));
    EventLog log;
    sink.setEventHandler(log.handler());
    sink.handleDecodeFailure(QStringLiteral("before any format"));
    sink.checkHealth();
    sink.handleRequiresFlushToResumeDecoding();
    sink.waitUntilIdle();
    EXPECT_TRUE(log.kinds().empty());

    sink.configure(clip.format);
    play(sink, {clip.frames[0]});
    for (int i = 0; i < 3; ++i)
        sink.handleDecodeFailure(QStringLiteral("slice %1 damaged").arg(i));
    sink.handleRequiresFlushToResumeDecoding(); // the renderer needs no flush: ignored
    sink.checkHealth();                         // healthy: nothing
    sink.waitUntilIdle();
    EXPECT_EQ(log.kinds(), (std::vector<Kind>{Kind::decodeFailed, Kind::waitingForKeyFrame}));
    EXPECT_EQ(log.events[0].message, QStringLiteral("Video decoder failed: slice 0 damaged"));

    play(sink, {clip.frames[1], clip.frames[0]}); // dropped, then the key frame recovers
    EXPECT_EQ(log.kinds().back(), Kind::recovered);
    EXPECT_TRUE(sink.diagnostics(true, {}).contains(QStringLiteral("enqueuedFrames=2 droppedFrames=0")));
}

} // namespace
} // namespace orlentis

namespace orlentis {
namespace {

TEST_F(LiveVideoRenderSinkLifecycle, StopReturnsTheDecoderThreadsToTheBudget)
{
    const auto budget = DecoderThreadBudget::shared();
    const int idle = budget->inUse();
    LiveVideoRenderSink sink(QStringLiteral("budget"));
    sink.configure(clip.format);
    play(sink, clip.frames);
    ASSERT_GT(budget->inUse(), idle);

    sink.stop(QStringLiteral("session ended"));
    sink.waitUntilIdle();
    EXPECT_EQ(budget->inUse(), idle);

    // The next session opens a decoder again.
    sink.configure(clip.format);
    const auto before = sink.latestFrame()->sequence();
    play(sink, clip.frames);
    EXPECT_GT(sink.latestFrame()->sequence(), before);
}

} // namespace
} // namespace orlentis
