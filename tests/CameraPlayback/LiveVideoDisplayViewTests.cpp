#include "CameraPlayback/LivePictureInPictureWindow.h"
#include "CameraPlayback/LiveVideoDisplayView.h"
#include "CameraPlayback/LiveVideoSurface.h"

#include "LivePlaybackTestDoubles.h"

#include <gtest/gtest.h>

using namespace orlentis;

TEST(LiveVideoDisplayViewTests, PictureBoundsSwapForOddTurnsAndFillTheViewOnceTurned)
{
    struct Case {
        CameraOrientation orientation;
        QSizeF pictureSize;
    };
    const Case cases[] = {
        {CameraOrientation::identity(), {640, 360}},
        {CameraOrientation::make(1), {360, 640}},
        {CameraOrientation::make(2), {640, 360}},
        {CameraOrientation::make(3, true), {360, 640}},
        {CameraOrientation::make(0, false, true), {640, 360}},
    };
    const QRectF view(0, 0, 640, 360);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation.quarterTurns);
        const auto geometry = LiveVideoDisplayView::geometry(view, c.orientation);
        EXPECT_EQ(geometry.pictureBounds.size(), c.pictureSize);
        EXPECT_EQ(geometry.pictureBounds.center(), QPointF(0, 0));
        const QRectF mapped = geometry.transform.mapRect(geometry.pictureBounds);
        EXPECT_NEAR(mapped.left(), 0, 1e-9);
        EXPECT_NEAR(mapped.top(), 0, 1e-9);
        EXPECT_NEAR(mapped.width(), 640, 1e-9);
        EXPECT_NEAR(mapped.height(), 360, 1e-9);
    }
    // A quarter turn with y pointing down moves the picture's top-left corner to the view's top-right.
    const auto turned = LiveVideoDisplayView::geometry(view, CameraOrientation::make(1));
    const QPointF corner = turned.transform.map(turned.pictureBounds.topLeft());
    EXPECT_NEAR(corner.x(), 640, 1e-9);
    EXPECT_NEAR(corner.y(), 0, 1e-9);
}

TEST(LiveVideoDisplayViewTests, SurfaceAttachesItsRendererAndPassesDisplayEventsToThePlayback)
{
    test::PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    auto surface = std::make_unique<LiveVideoSurface>(*viewModel, CameraOrientation::identity(), true);
    surface->resize(320, 180);
    const auto pipeline = surface->displayView().mediaRenderer();
    // Held by the view, by the playback (its render target and its attachment) and here.
    EXPECT_EQ(pipeline.use_count(), 4);

    viewModel->handleDisplayEvent({LiveVideoDisplayEvent::Kind::videoStalled, QStringLiteral("The picture stopped.")});
    ASSERT_TRUE(viewModel->currentIssue().has_value());
    EXPECT_EQ(viewModel->currentIssue()->kind, LivePlaybackIssueKind::display);

    surface.reset();
    viewModel->handleDisplayEvent({LiveVideoDisplayEvent::Kind::videoRecovered, QStringLiteral("Video is back.")});
    EXPECT_FALSE(viewModel->currentIssue().has_value());
    EXPECT_EQ(pipeline.use_count(), 1);
}

TEST(LiveVideoDisplayViewTests, HiddenVideoIgnoresPictureEventsButNotAudioOnes)
{
    test::PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    viewModel->setVideoPresentationActive(false, QStringLiteral("test"));
    viewModel->handleDisplayEvent({LiveVideoDisplayEvent::Kind::videoStalled, QStringLiteral("The picture stopped.")});
    EXPECT_FALSE(viewModel->currentIssue().has_value());
    viewModel->handleDisplayEvent({LiveVideoDisplayEvent::Kind::audioPlaybackFailed, QStringLiteral("No sound.")});
    ASSERT_TRUE(viewModel->currentIssue().has_value());
    EXPECT_EQ(viewModel->currentIssue()->kind, LivePlaybackIssueKind::audio);
}

TEST(LiveVideoDisplayViewTests, PictureInPictureTakesThePictureAndGivesItBack)
{
    test::PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    LiveVideoSurface main(*viewModel, CameraOrientation::identity(), true);
    const auto mainPipeline = main.displayView().mediaRenderer();
    const long mainHolds = mainPipeline.use_count();

    auto* window = new LivePictureInPictureWindow(*viewModel, CameraOrientation::identity(), &main);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window->show();
    EXPECT_LT(mainPipeline.use_count(), mainHolds);
    delete window;
    EXPECT_EQ(mainPipeline.use_count(), mainHolds);
}
