#include "CameraPlayback/LivePlaybackRenderTarget.h"
#include "CameraPlayback/LivePlaybackVideoSink.h"

#include "Support/TestEnvironment.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

class RecordingRenderer final : public LivePlaybackRenderer {
public:
    void configure(const LiveVideoFormat&) override { record(QStringLiteral("configure")); }
    void enqueue(const LiveVideoFrame&) override { record(QStringLiteral("frame")); }
    void setPresentationSuspended(bool suspended) override
    {
        record(suspended ? QStringLiteral("suspend") : QStringLiteral("resume"));
    }
    void prepareForSessionEnd(const QString& reason) override { record(QStringLiteral("end: ") + reason); }

    QStringList calls()
    {
        std::lock_guard guard(m_mutex);
        return m_calls;
    }
    void clear()
    {
        std::lock_guard guard(m_mutex);
        m_calls.clear();
    }

private:
    void record(const QString& call)
    {
        std::lock_guard guard(m_mutex);
        m_calls << call;
    }
    std::mutex m_mutex;
    QStringList m_calls;
};

} // namespace

TEST(LivePlaybackRenderTargetTests, OnlyFramesOfTheCurrentSessionReachTheRenderer)
{
    auto target = LivePlaybackRenderTarget::make();
    auto renderer = std::make_shared<RecordingRenderer>();
    EXPECT_FALSE(target->attach(renderer));
    EXPECT_EQ(renderer->calls(), (QStringList{QStringLiteral("resume"), QStringLiteral("end: presentation inactive")}));
    renderer->clear();

    std::lock_guard guard(target->lock());
    target->enqueue(LiveVideoFrame{}, 3);
    target->beginSession(3);
    target->applyFormat(LiveVideoFormat{}, 2);
    target->applyFormat(LiveVideoFormat{}, 3);
    target->enqueue(LiveVideoFrame{}, 3);
    target->beginSession(4);
    target->enqueue(LiveVideoFrame{}, 3);
    target->reset(QStringLiteral("stopped"));
    target->enqueue(LiveVideoFrame{}, 4);
    EXPECT_EQ(renderer->calls(),
              (QStringList{QStringLiteral("configure"), QStringLiteral("frame"), QStringLiteral("end: stopped")}));
    EXPECT_EQ(target->renderer(), renderer);
}

TEST(LivePlaybackRenderTargetTests, HiddenVideoKeepsDecodingThroughTheGraceOnly)
{
    auto target = LivePlaybackRenderTarget::make();
    auto renderer = std::make_shared<RecordingRenderer>();
    target->attach(renderer);
    {
        std::lock_guard guard(target->lock());
        target->beginSession(1);
        target->applyFormat(LiveVideoFormat{}, 1);
    }
    renderer->clear();

    {
        std::lock_guard guard(target->lock());
        EXPECT_FALSE(target->setVideoPresentationActive(false, 10s, QStringLiteral("hidden")));
        target->enqueue(LiveVideoFrame{}, 1);
        EXPECT_FALSE(target->setVideoPresentationActive(true, std::nullopt, QStringLiteral("shown")));
    }
    EXPECT_EQ(renderer->calls(), (QStringList{QStringLiteral("suspend"), QStringLiteral("frame"), QStringLiteral("resume")}));
    renderer->clear();

    {
        std::lock_guard guard(target->lock());
        target->setVideoPresentationActive(false, 1ms, QStringLiteral("hidden"));
    }
    ASSERT_TRUE(test::waitUntil([&] {
        return renderer->calls().contains(QStringLiteral("end: hidden; hidden longer than the decode grace period"));
    }));
    std::lock_guard guard(target->lock());
    target->enqueue(LiveVideoFrame{}, 1);
    EXPECT_FALSE(renderer->calls().contains(QStringLiteral("frame")));
    EXPECT_TRUE(target->setVideoPresentationActive(true, std::nullopt, QStringLiteral("shown")));
    EXPECT_EQ(renderer->calls().last(), QStringLiteral("configure"));

    // Hidden without a grace ends the renderer's session at once.
    EXPECT_FALSE(target->setVideoPresentationActive(false, std::nullopt, QStringLiteral("mode change")));
    EXPECT_EQ(renderer->calls().last(), QStringLiteral("end: mode change"));
}

// The sink hands the format over on the session's thread ahead of its frames, so the renderer can
// decode the first key frame before the event task gets to the format.
TEST(LivePlaybackRenderTargetTests, VideoSinkConfiguresTheRendererForItsOwnSessionOnly)
{
    auto target = LivePlaybackRenderTarget::make();
    auto renderer = std::make_shared<RecordingRenderer>();
    target->attach(renderer);
    {
        std::lock_guard guard(target->lock());
        target->beginSession(3);
    }
    renderer->clear();
    auto encodedFormats = std::make_shared<std::vector<LiveVideoFormat>>();
    auto encodedMutex = std::make_shared<std::mutex>();
    auto snapshotter = LiveVideoSnapshotter::make(
        {}, std::make_shared<nimbra::ManualMonotonicClock>(), nimbra::WallClock::system(),
        [encodedFormats, encodedMutex](const LiveVideoFrame&, const LiveVideoFormat& format) -> std::optional<QByteArray> {
            std::lock_guard guard(*encodedMutex);
            encodedFormats->push_back(format);
            return std::nullopt;
        });
    snapshotter->start();
    const auto sink = [&](std::int64_t sessionID) {
        return std::make_shared<LivePlaybackVideoSink>(sessionID, target, std::make_shared<LivePlaybackFrameActivity>(),
                                                       snapshotter, std::make_shared<nimbra::ManualMonotonicClock>(),
                                                       nullptr);
    };
    LiveVideoFormat format;
    format.dimensions = LiveVideoDimensions{1280, 720};
    LiveVideoFormat staleFormat;
    staleFormat.dimensions = LiveVideoDimensions{640, 360};
    LiveVideoFrame keyFrame;
    keyFrame.accessUnit = QByteArray("\x00\x00\x00\x01\x65", 5);
    keyFrame.isKeyFrame = true;

    sink(2)->receiveFormat(staleFormat);
    EXPECT_TRUE(renderer->calls().isEmpty()) << "an ended session's late format configures nothing";
    {
        std::lock_guard guard(target->lock());
        EXPECT_FALSE(target->latestVideoFormat());
    }

    auto current = sink(3);
    current->receiveFormat(format);
    current->receive(keyFrame);
    EXPECT_EQ(renderer->calls(), (QStringList{QStringLiteral("configure"), QStringLiteral("frame")}));
    {
        std::lock_guard guard(target->lock());
        EXPECT_EQ(target->latestVideoFormat(), format);
    }
    // The snapshotter had the format too, so the first key frame is already worth a snapshot.
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard guard(*encodedMutex);
        return !encodedFormats->empty();
    }));
    std::lock_guard guard(*encodedMutex);
    EXPECT_EQ(encodedFormats->front(), format);
}
