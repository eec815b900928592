#include "CameraPlayback/LivePictureInPictureWindow.h"
#include "CameraPlayback/LiveVideoDisplayView.h"
#include "CameraPlayback/LiveVideoSurface.h"

#include "LivePlaybackTestDoubles.h"

#include "Support/TestEnvironment.h"

#include <QPaintEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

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

namespace {

// The regions the view is asked to repaint, as its paint events carry them.
class PaintRecorder : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

QImage picture(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(LiveVideoDisplayViewTests, ANewPictureRepaintsOnlyItsOwnRectangleOnceTheMarginsAreBlack)
{
    LiveVideoDisplayView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    PaintRecorder recorder;
    view.installEventFilter(&recorder);
    const auto slot = view.mediaRenderer()->videoSink().latestFrame();
    const auto publishAndWait = [&](QSize size, QRgb colour) {
        recorder.regions.clear();
        const auto painted = slot->paintedCount();
        slot->publish(picture(size, colour));
        return test::waitUntil([&] { return slot->paintedCount() > painted && !recorder.regions.empty(); });
    };

    // 16:9 in a 4:3 view: black bands above and below. The first picture paints the whole view.
    const QRect whole(0, 0, 400, 300);
    // Its top edge falls mid-pixel (37.5): that row is the picture's to repaint.
    const QRect wide(0, 37, 400, 226);
    ASSERT_TRUE(publishAndWait({400, 225}, 0xFF0000));
    EXPECT_EQ(recorder.regions.front(), QRegion(whole));
    // The next one lands where it did: its rectangle alone, margins kept black.
    ASSERT_TRUE(publishAndWait({400, 225}, 0x00FF00));
    EXPECT_EQ(recorder.regions.front(), QRegion(wide));
    QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixel(200, 10) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(shown.pixel(200, 290) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(shown.pixel(200, 150) & 0xFFFFFF, 0x00FF00u);

    // A picture of another shape moves the margins: the whole view again, black where it does not reach.
    ASSERT_TRUE(publishAndWait({300, 300}, 0x0000FF));
    EXPECT_EQ(recorder.regions.front(), QRegion(whole));
    shown = view.grab().toImage();
    EXPECT_EQ(shown.pixel(200, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(shown.pixel(20, 150) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(shown.pixel(380, 150) & 0xFFFFFF, 0x000000u);

    // Turned a quarter, the same picture's rectangle is turned with it.
    view.setOrientation(CameraOrientation::make(1));
    ASSERT_TRUE(publishAndWait({225, 400}, 0xFFFF00));
    ASSERT_TRUE(publishAndWait({225, 400}, 0x00FFFF));
    EXPECT_EQ(recorder.regions.front(), QRegion(wide));
}

TEST(LiveVideoDisplayViewTests, APictureAFractionOfAPixelShortOfTheViewLeavesNoRowOfAnEarlierOne)
{
    // 4:3 pictures in a view a pixel taller than 4:3: each is drawn half a pixel down, so one row
    // of the view is neither picture nor margin unless it is painted black.
    LiveVideoDisplayView view;
    view.resize(400, 301);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    const auto slot = view.mediaRenderer()->videoSink().latestFrame();
    const auto publishAndWait = [&](QSize size, QRgb colour) {
        const auto painted = slot->paintedCount();
        slot->publish(picture(size, colour));
        return test::waitUntil([&] { return slot->paintedCount() > painted; });
    };
    ASSERT_TRUE(publishAndWait({400, 301}, 0xFF0000));
    ASSERT_TRUE(publishAndWait({400, 300}, 0x00FF00));
    ASSERT_TRUE(publishAndWait({400, 300}, 0x0000FF));
    ASSERT_TRUE(test::waitUntil([&] { return !slot->hasWaitingPictures(); }));
    const QImage shown = view.grab().toImage();
    int black = 0;
    for (int y : {0, 300}) {
        const QRgb colour = shown.pixel(200, y) & 0xFFFFFF;
        EXPECT_TRUE(colour == 0x0000FF || colour == 0x000000) << "row " << y << " shows " << std::hex << colour;
        black += colour == 0x000000;
    }
    EXPECT_EQ(black, 1);
    EXPECT_EQ(shown.pixel(200, 150) & 0xFFFFFF, 0x0000FFu);
}
