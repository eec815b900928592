#include "OrlentisPlayback/CameraGroupPlaybackView.h"

#include "CameraPlayback/LiveMediaRenderPipeline.h"
#include "CameraVideo/LatestFrameSlot.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "Models/ManagedFeatureGate.h"
#include "OrlentisDesign/Appearance.h"

#include "GroupPlaybackTestSupport.h"
#include "OrlentisPlayback/CameraAudioHistogramOverlay.h"
#include "OrlentisPlayback/CameraMosaicSurface.h"
#include "OrlentisPlayback/CameraMosaicTile.h"
#include "OrlentisPlayback/CameraMosaicVideoLayer.h"
#include "OrlentisPlayback/PlaybackChromeInteraction.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"
#include "OrlentisPlayback/CameraRecordingBadge.h"
#include "OrlentisPlayback/ForegroundPlaybackCounter.h"
#include "OrlentisPlayback/ManagedPlaybackControl.h"
#include "OrlentisPlayback/CameraPlaybackView.h"
#include "SliderDrag.h"
#include "Support/FileSizeLimit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

class CameraGroupPlaybackViewTest : public test::GroupPlaybackFixture {
protected:
    std::unique_ptr<CameraGroupPlaybackView> show(const CameraGroupRecord& group)
    {
        auto view = std::make_unique<CameraGroupPlaybackView>(make(group), [this] { ++dismissals; });
        view->resize(1280, 720);
        view->show();
        view->appear();
        return view;
    }
    static QStringList titles(const QMenu& menu)
    {
        QStringList result;
        for (auto* action : menu.actions())
            result.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        return result;
    }
    int dismissals = 0;
};

void click(QWidget* target, QPoint at, bool twice = false)
{
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    if (twice) {
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    }
}

TEST_F(CameraGroupPlaybackViewTest, ClicksSelectAndDoubleClicksGoFullScreenAndBack)
{
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B"))});
    auto view = show(group);
    auto& surface = view->surface();
    const QUuid a = group.entries[0].id;
    const QUuid b = group.entries[1].id;
    auto* tileA = surface.tile(a);
    auto* tileB = surface.tile(b);
    ASSERT_TRUE(tileA && tileB);
    EXPECT_TRUE(view->showingPlaybackChrome());
    EXPECT_FALSE(view->controlPanel());

    // A click waits out the double-click interval, then selects and opens the tile's panel.
    click(tileA, tileA->rect().center());
    EXPECT_FALSE(view->selectedEntryID());
    ASSERT_TRUE(test::waitUntil([&] { return view->selectedEntryID() == a; }));
    EXPECT_TRUE(view->controlPanel());
    EXPECT_TRUE(tileA->inputs().isSelected);
    EXPECT_EQ(tileA->accessibleDescription(), QStringLiteral("Hides the camera controls"));
    EXPECT_EQ(tileA->accessibleName(), QStringLiteral("A"));

    // A double click: full screen only, with the selection cleared and the chrome hidden.
    click(tileB, tileB->rect().center(), true);
    EXPECT_EQ(view->fullScreenEntryID(), b);
    EXPECT_FALSE(view->selectedEntryID());
    EXPECT_FALSE(view->controlPanel());
    EXPECT_FALSE(view->showingPlaybackChrome());
    surface.fullScreenAnimation().finish();
    EXPECT_EQ(tileB->geometry(), QRect(0, 0, 1280, 720));
    EXPECT_FALSE(tileA->isVisible());
    EXPECT_TRUE(tileB->inputs().isFullScreen);
    EXPECT_FALSE(tileB->inputs().reorderEnabled);
    EXPECT_EQ(tileB->fullScreenActionName(), QStringLiteral("Return to Group"));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_FALSE(view->selectedEntryID()) << "the double click ran no single-click action";

    view->returnToGroupButton()->click();
    EXPECT_FALSE(view->fullScreenEntryID());
    EXPECT_TRUE(view->showingPlaybackChrome());
    surface.fullScreenAnimation().finish();
    EXPECT_TRUE(tileA->isVisible());
    EXPECT_EQ(surface.lastFullScreenEntryID(), b);
}

// Assistive technologies reach what the clicks do: the press selects the tile, the named action
// enters full screen and, renamed, returns to the group.
TEST_F(CameraGroupPlaybackViewTest, TilesOfferThePressAndANamedFullScreenActionToAccessibility)
{
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B"))});
    auto view = show(group);
    const QUuid b = group.entries[1].id;
    auto* tile = view->surface().tile(b);
    ASSERT_TRUE(tile);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("B"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Shows the camera controls"));
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(), QStringLiteral("Full Screen")}));

    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view->selectedEntryID(), b) << "the press selects at once, with no double-click wait";
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Hides the camera controls"));

    actions->doAction(QStringLiteral("Return to Group"));
    EXPECT_FALSE(view->fullScreenEntryID()) << "an action the tile does not offer now does nothing";
    actions->doAction(QStringLiteral("Full Screen"));
    EXPECT_EQ(view->fullScreenEntryID(), b);
    EXPECT_EQ(actions->actionNames().value(1), QStringLiteral("Return to Group"));
    EXPECT_EQ(actions->localizedActionName(QStringLiteral("Return to Group")), QStringLiteral("Return to Group"));
    actions->doAction(QStringLiteral("Return to Group"));
    EXPECT_FALSE(view->fullScreenEntryID());
    EXPECT_EQ(actions->actionNames().value(1), QStringLiteral("Full Screen"));
}

// The top bar sits over the top-right tile's corner, where that tile's warning button goes: the
// warning stays below the bar's place, shown or hidden (the move to the warning shows the bar, and
// a click on a warning under it would open the group's menu).
TEST_F(CameraGroupPlaybackViewTest, TheTopRightWarningStaysBelowTheTopBarShownOrHidden)
{
    // Four tiles fill the 16:9 window, so the top row reaches the bar (fewer sit centred below it).
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B")),
                                 addCamera(QStringLiteral("C")), addCamera(QStringLiteral("D"))});
    auto view = show(group);
    auto* left = view->surface().tile(group.entries[0].id);
    auto* right = view->surface().tile(group.entries[1].id);
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(view->showingPlaybackChrome());
    const QRect options(view->groupOptionsButton()->mapTo(view.get(), QPoint()), view->groupOptionsButton()->size());
    const QRect warning(right->issueButton()->mapTo(view.get(), QPoint()), right->issueButton()->size());
    ASSERT_TRUE(QRect(right->mapTo(view.get(), QPoint()), right->size()).intersects(options));
    EXPECT_FALSE(warning.intersects(options));
    EXPECT_GT(warning.top(), options.bottom());
    EXPECT_EQ(left->issueButton()->y(), 8) << "a tile the bar does not reach keeps its corner";

    // The bar hides after a while without a move, and the move towards the warning brings it back:
    // the warning stays clear of its place.
    auto* chrome = view->findChild<PlaybackChromeInteraction*>();
    ASSERT_TRUE(chrome);
    chrome->setPresented(false);
    ASSERT_FALSE(view->showingPlaybackChrome());
    EXPECT_GT(right->issueButton()->mapTo(view.get(), QPoint()).y(), options.bottom())
        << "the hidden bar's place covers the warning";
    chrome->setPresented(true);

    // Full screen and back: the bar returns over the group, the warning below it.
    view->toggleFullScreen(group.entries[1].id);
    ASSERT_FALSE(view->showingPlaybackChrome());
    view->toggleFullScreen(group.entries[1].id);
    ASSERT_TRUE(view->showingPlaybackChrome());
    EXPECT_GT(right->issueButton()->mapTo(view.get(), QPoint()).y(), options.bottom());
}

TEST_F(CameraGroupPlaybackViewTest, GroupOptionsOfferCaptureScaleAndReset)
{
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B"))});
    auto view = show(group);
    view->groupOptionsButton()->click();
    QMenu* menu = view->groupOptionsMenu();
    EXPECT_EQ(titles(*menu), (QStringList{QStringLiteral("Save All Snapshots"), QStringLiteral("Record All Cameras"),
                                          QStringLiteral("Stop All Recordings"), QStringLiteral("—"),
                                          QStringLiteral("Group Scale"), QStringLiteral("Reset Layout")}));
    menu->close();
    auto* scales = menu->findChild<QMenu*>(QStringLiteral("groupScaleMenu"));
    ASSERT_TRUE(scales);
    ASSERT_EQ(scales->actions().size(), 10);
    EXPECT_EQ(scales->actions()[0]->text(), QStringLiteral("1"));
    EXPECT_TRUE(scales->actions()[0]->isChecked());
    scales->actions()[3]->trigger();
    EXPECT_EQ(groups.group(group.id)->groupScale, 4);
    EXPECT_EQ(view->viewModel().group().groupScale, 4);

    for (const auto& [value, expected] : std::initializer_list<std::pair<double, int>>{{2.5, 3}, {2.4, 2}, {1.5, 2}})
        EXPECT_EQ(CameraGroupPlaybackView::roundedScale(value), expected) << value;
}

TEST_F(CameraGroupPlaybackViewTest, IssueAlertTitlesAndTheManagedStop)
{
    const auto group = addGroup({addCamera(QStringLiteral("A"))});
    auto view = show(group);
    const QUuid a = group.entries[0].id;
    EXPECT_EQ(view->issueAlertTitle(a), QStringLiteral("Camera Error"));
    EXPECT_EQ(view->issueAlertMessage(a), QStringLiteral("Unknown error"));
    EXPECT_EQ(view->issueAlertTitle(QUuid::createUuid()), QStringLiteral("Camera Issue"));
    view->setErrorEntryID(a);
    ASSERT_TRUE(view->issueAlert());
    EXPECT_EQ(view->issueAlert()->text(), QStringLiteral("Camera Error"));
    view->issueAlert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(view->errorEntryID());

    const int onScreen = ForegroundPlaybackCounter::count();
    ManagedPlaybackControl::shared().postMustStop();
    ManagedPlaybackControl::shared().postMustStop();
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(view->viewModel().didStop());
    view->disappear();
    EXPECT_EQ(ForegroundPlaybackCounter::count(), onScreen - 1);
}

TEST_F(CameraGroupPlaybackViewTest, AnOpenAlertSaysSoWhenItsProblemEnds)
{
    const auto group = addGroup({addCamera(QStringLiteral("A"))});
    auto view = show(group);
    const QUuid a = group.entries[0].id;
    streamAll(view->viewModel());
    harness.sessions.back()->yield(LiveStreamStatus::failed(QStringLiteral("The camera closed the connection.")));
    auto& playback = view->viewModel().session(a)->playback();
    ASSERT_TRUE(test::waitUntil([&] { return playback.isRecoveryPending(); }));
    view->setErrorEntryID(a);
    ASSERT_TRUE(view->issueAlert());
    EXPECT_EQ(view->issueAlert()->text(), QStringLiteral("Network Issue"));

    // The camera plays again while the alert is left open.
    harness.schedule.fire();
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 2; }));
    auto session = harness.sessions.back();
    session->yield(LiveStreamStatus::streaming());
    ASSERT_TRUE(test::waitUntil([&] { return session->videoSink != nullptr; }));
    LiveVideoFrame frame;
    frame.accessUnit = QByteArray("\x00\x00\x00\x01\x65", 5);
    frame.isKeyFrame = true;
    session->videoSink->receive(frame);
    ASSERT_TRUE(test::waitUntil([&] { return !playback.currentIssue(); }));
    ASSERT_TRUE(test::waitUntil([&] { return view->issueAlert()->text() == QStringLiteral("Playback Issue"); }));
    EXPECT_EQ(view->issueAlert()->informativeText(), QStringLiteral("No active playback issue."));
    view->issueAlert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(view->errorEntryID());
}

// Reduced motion is a setting of ours: each test sets it and puts it back.
class ReduceMotion {
public:
    explicit ReduceMotion(bool reduce) : m_before(Appearance::shared().reduceMotion()) { Appearance::shared().setReduceMotion(reduce); }
    ~ReduceMotion() { Appearance::shared().setReduceMotion(m_before); }

private:
    bool m_before;
};

bool onPixelGrid(const QRectF& rect, double scale)
{
    for (double edge : {rect.left(), rect.top(), rect.right(), rect.bottom()}) {
        if (std::abs(edge * scale - std::round(edge * scale)) > 1e-9)
            return false;
    }
    return true;
}

// A double click grows the tile from its place to the whole mosaic on a spring while the other
// pictures fade and their chrome is gone; returning shrinks it back, and the others' chrome comes
// back once it has settled. Time is driven through the animation itself.
TEST_F(CameraGroupPlaybackViewTest, FullScreenGrowsAndShrinksOnASpring)
{
    ReduceMotion motion(false);
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B"))});
    auto view = show(group);
    auto& surface = view->surface();
    auto& layer = surface.videoLayer();
    auto& spring = surface.fullScreenAnimation();
    const QUuid a = group.entries[0].id;
    const QUuid b = group.entries[1].id;
    const QRectF place = std::ranges::find_if(surface.currentLayout().frames, [&](const auto& f) { return f.id == b; })->frame;
    const QRectF whole(0, 0, 1280, 720);
    EXPECT_DOUBLE_EQ(spring.response(), 0.4);
    EXPECT_DOUBLE_EQ(spring.dampingFraction(), 1.0);

    view->toggleFullScreen(b);
    ASSERT_EQ(spring.state(), QAbstractAnimation::Running);
    EXPECT_EQ(layer.tileState(b)->frame, place) << "it starts from its place";
    EXPECT_FALSE(surface.tile(a)->isVisible()) << "the others' chrome goes at once";
    EXPECT_FALSE(layer.tileState(a)->displayEnabled);

    spring.setCurrentTime(spring.duration() / 4);
    const double p = surface.fullScreenProgress();
    ASSERT_GT(p, 0);
    ASSERT_LT(p, 1);
    const auto growing = *layer.tileState(b);
    EXPECT_TRUE(whole.contains(growing.frame) && growing.frame.contains(place) && growing.frame != place
                && growing.frame != whole)
        << growing.frame.x() << "," << growing.frame.y() << " " << growing.frame.width() << "x" << growing.frame.height();
    EXPECT_TRUE(onPixelGrid(growing.frame, surface.displayScale()));
    EXPECT_DOUBLE_EQ(growing.fit, p) << "the picture blends from covering to fitting";
    EXPECT_EQ(growing.zIndex, 20);
    EXPECT_DOUBLE_EQ(layer.tileState(a)->opacity, 1 - p);
    EXPECT_EQ(surface.tile(b)->geometry(), growing.frame.toAlignedRect()) << "its chrome follows the picture";

    spring.setCurrentTime(spring.duration());
    EXPECT_EQ(spring.state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(surface.fullScreenProgress(), 1);
    EXPECT_EQ(layer.tileState(b)->frame, whole);
    EXPECT_DOUBLE_EQ(layer.tileState(b)->fit, 1);
    EXPECT_FALSE(layer.tileState(a)->visible);
    EXPECT_EQ(surface.tile(b)->geometry(), QRect(0, 0, 1280, 720));

    // Back to the group, reversed half-way into full screen again, then back for good.
    view->toggleFullScreen(b);
    ASSERT_EQ(spring.state(), QAbstractAnimation::Running);
    spring.setCurrentTime(spring.duration() / 4);
    const double back = surface.fullScreenProgress();
    ASSERT_LT(back, 1);
    EXPECT_FALSE(surface.tile(a)->isVisible()) << "no chrome over the shrinking picture";
    EXPECT_TRUE(layer.tileState(a)->displayEnabled);
    EXPECT_DOUBLE_EQ(layer.tileState(a)->opacity, 1 - back);
    EXPECT_EQ(layer.tileState(b)->zIndex, 1) << "the returning tile stays above the others";
    view->toggleFullScreen(b);
    EXPECT_DOUBLE_EQ(spring.startValue().toDouble(), back) << "a reversal starts where the tile is";
    spring.finish();
    EXPECT_EQ(layer.tileState(b)->frame, whole);
    view->toggleFullScreen(b);
    spring.finish();
    EXPECT_DOUBLE_EQ(surface.fullScreenProgress(), 0);
    EXPECT_EQ(layer.tileState(b)->frame, place);
    EXPECT_DOUBLE_EQ(layer.tileState(b)->fit, 0);
    EXPECT_DOUBLE_EQ(layer.tileState(a)->opacity, 1);
    EXPECT_TRUE(surface.tile(a)->isVisible());
}

TEST_F(CameraGroupPlaybackViewTest, ReducedMotionEntersAndLeavesFullScreenAtOnce)
{
    ReduceMotion motion(true);
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B"))});
    auto view = show(group);
    auto& surface = view->surface();
    const QUuid a = group.entries[0].id;
    const QUuid b = group.entries[1].id;
    view->toggleFullScreen(b);
    EXPECT_NE(surface.fullScreenAnimation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(surface.videoLayer().tileState(b)->frame, QRectF(0, 0, 1280, 720));
    EXPECT_FALSE(surface.videoLayer().tileState(a)->visible);
    view->toggleFullScreen(b);
    EXPECT_NE(surface.fullScreenAnimation().state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(surface.videoLayer().tileState(a)->opacity, 1);
    EXPECT_TRUE(surface.tile(a)->isVisible());
}

// The bottom panel slides up when a tile is selected and down when the selection ends (the old
// panel takes no clicks on its way out and then goes); from one tile to another only its content
// changes. With reduced motion it comes and goes at once.
// A name stored with a right-to-left override and a control character heads the panel without them.
TEST_F(CameraGroupPlaybackViewTest, ThePanelHeadsAStoredNameWithoutItsControlCharacters)
{
    const auto group = addGroup({addCamera(QStringLiteral("Gar\u202Eage\x01"))});
    auto view = show(group);
    auto* tile = view->surface().tile(group.entries[0].id);
    ASSERT_TRUE(tile);
    click(tile, tile->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return view->controlPanel() != nullptr; }));
    auto* name = view->controlPanel()->findChild<QLabel*>(QStringLiteral("cameraName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Garage"));
    EXPECT_EQ(name->accessibleName(), QStringLiteral("Garage"));
}

TEST_F(CameraGroupPlaybackViewTest, TheControlPanelSlidesInAndOutWithTheSelection)
{
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B"))});
    const QUuid a = group.entries[0].id;
    const QUuid b = group.entries[1].id;
    {
        ReduceMotion motion(false);
        auto view = show(group);
        auto& spring = view->panelAnimation();
        EXPECT_DOUBLE_EQ(spring.response(), 0.22);
        EXPECT_DOUBLE_EQ(spring.dampingFraction(), 0.85);
        view->setSelectedEntryID(a);
        ASSERT_TRUE(view->controlPanel());
        ASSERT_EQ(spring.state(), QAbstractAnimation::Running);
        EXPECT_GE(view->controlPanel()->y(), view->height()) << "it starts below the bottom edge";
        spring.setCurrentTime(spring.duration() / 3);
        const int rising = view->controlPanel()->y();
        EXPECT_LT(rising, view->height());
        spring.setCurrentTime(spring.duration());
        EXPECT_DOUBLE_EQ(view->panelPresence(), 1);
        const int rest = view->controlPanel()->geometry().bottom() + 1;
        EXPECT_EQ(rest, view->height() - 18);
        EXPECT_GT(rising, view->controlPanel()->y());

        view->setSelectedEntryID(b);
        EXPECT_NE(spring.state(), QAbstractAnimation::Running) << "another tile: no slide";
        EXPECT_EQ(view->controlPanel()->geometry().bottom() + 1, rest);

        view->setSelectedEntryID(std::nullopt);
        EXPECT_FALSE(view->controlPanel());
        QPointer<CameraPlaybackControlPanel> leaving = view->leavingControlPanel();
        ASSERT_TRUE(leaving);
        EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
        spring.setCurrentTime(spring.duration() / 2);
        EXPECT_GT(leaving->geometry().bottom() + 1, rest);
        spring.setCurrentTime(spring.duration());
        EXPECT_FALSE(leaving) << "gone once it has slid out";
        EXPECT_DOUBLE_EQ(view->panelPresence(), 0);
    }
    ReduceMotion motion(true);
    auto view = show(group);
    view->setSelectedEntryID(a);
    EXPECT_NE(view->panelAnimation().state(), QAbstractAnimation::Running);
    ASSERT_TRUE(view->controlPanel());
    EXPECT_EQ(view->controlPanel()->geometry().bottom() + 1, view->height() - 18);
    view->setSelectedEntryID(std::nullopt);
    EXPECT_FALSE(view->controlPanel());
    EXPECT_FALSE(view->leavingControlPanel());
}

// The selected tile's Scale slider follows a drag to its end and back: the panel updates the
// slider it has instead of replacing it under the pointer.
TEST_F(CameraGroupPlaybackViewTest, TheTileScaleSliderFollowsADragToTheEndAndBack)
{
    auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B")), addCamera(QStringLiteral("C"))});
    group.groupScale = 3;
    test::finished(groups.upsert(group));
    const QUuid a = group.entries[0].id;
    ReduceMotion motion(true);
    QAccessible::setActive(true);
    auto view = show(group);
    view->setSelectedEntryID(a);
    QPointer<CameraPlaybackControlPanel> panel = view->controlPanel();
    ASSERT_TRUE(panel);
    QPointer<QSlider> slider = panel->findChild<QSlider*>(QStringLiteral("scaleSlider"));
    ASSERT_TRUE(slider && slider->isVisible());
    ASSERT_EQ(slider->maximum(), 3);
    EXPECT_EQ(slider->value(), 1);

    ASSERT_TRUE(test::dragSliderHandle(slider, slider->width() * 2)) << "the slider was replaced mid-drag";
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(view->viewModel().entry(a)->tileScale, 3);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("scaleValue"))->text(), QStringLiteral("3 / 3"));
    ASSERT_TRUE(test::dragSliderHandle(slider, -slider->width() * 2));
    EXPECT_EQ(slider->value(), 1);
    EXPECT_EQ(view->viewModel().entry(a)->tileScale, 1);
    EXPECT_EQ(view->controlPanel(), panel.data()) << "the same panel throughout";
    QAccessible::setActive(false);
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A dragged tile is see-through: the picture below shows through it (not darkened by black under
// it), and the chrome of the tile below is cut where the dragged tile covers it, so no badge or
// spinner of a neighbour is drawn over the dragged picture. Dropping restores both.
TEST_F(CameraGroupPlaybackViewTest, ADraggedTileShowsWhatIsBelowButNotItsChrome)
{
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B"))});
    auto view = show(group);
    auto& surface = view->surface();
    auto& layer = surface.videoLayer();
    const QUuid a = group.entries[0].id;
    const QUuid b = group.entries[1].id;
    auto* tileA = surface.tile(a);
    auto* tileB = surface.tile(b);
    ASSERT_TRUE(tileA && tileB);
    const auto solid = [&](const QUuid& id, QColor colour) {
        QImage picture((CameraMosaicVideoLayer::pictureRect(*layer.tileState(id)).size() * layer.devicePixelRatioF()).toSize(),
                       QImage::Format_RGB32);
        picture.fill(colour);
        layer.pipeline(id)->videoSink().latestFrame()->publish(picture);
    };
    solid(a, QColor(255, 0, 0));
    solid(b, QColor(255, 255, 255));
    ASSERT_LT(tileA->geometry().right(), tileB->geometry().left());

    const QPoint start = tileA->rect().center();
    const QPoint shift(tileA->width() / 2, 0);
    sendMouse(tileA, QEvent::MouseButtonPress, start, Qt::LeftButton);
    QTest::qWait(int(CameraMosaicTile::kLongPress.count()) + 250);
    sendMouse(tileA, QEvent::MouseMove, start + QPoint(12, 0), Qt::LeftButton);
    sendMouse(tileA, QEvent::MouseMove, start + shift, Qt::LeftButton);
    ASSERT_EQ(surface.draggingEntryID(), a);
    EXPECT_DOUBLE_EQ(layer.tileState(a)->opacity, 0.72);

    const QPoint overlap = tileB->geometry().topLeft() + QPoint(tileA->width() / 4, tileA->height() / 2);
    const QPoint clear = tileB->geometry().topLeft() + QPoint(tileB->width() * 3 / 4, tileB->height() / 2);
    EXPECT_FALSE(tileB->mask().contains(tileB->mapFrom(&surface, overlap)));
    EXPECT_TRUE(tileB->mask().contains(tileB->mapFrom(&surface, clear)));
    const QImage shot = layer.grab().toImage();
    const QColor mixed = shot.pixelColor((QPointF(layer.mapFrom(&surface, overlap)) * shot.devicePixelRatio()).toPoint());
    EXPECT_NEAR(mixed.red(), 255, 3);
    EXPECT_NEAR(mixed.green(), 0.28 * 255, 6) << "the white picture below shows through at 28 %";

    sendMouse(tileA, QEvent::MouseButtonRelease, start + shift - QPoint(5000, 0), Qt::NoButton);
    EXPECT_FALSE(surface.draggingEntryID());
    EXPECT_TRUE(tileB->mask().isEmpty());
    EXPECT_DOUBLE_EQ(layer.tileState(a)->opacity, 1);
}

// A new picture repaints its own tile's pixels and no others: a region reaching into a
// neighbour makes it repaint through a clip of thin slivers, Qt's slow path, on every frame.
TEST_F(CameraGroupPlaybackViewTest, ANewPictureRepaintsItsTileAlone)
{
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B")),
                                 addCamera(QStringLiteral("C")), addCamera(QStringLiteral("D"))});
    auto view = show(group);
    // Streaming: no tile shows its spinner, whose turns would add their own small repaints.
    streamAll(view->viewModel());
    auto& layer = view->surface().videoLayer();
    const QUuid a = group.entries[0].id;
    const auto publish = [&](const QUuid& id) {
        QImage picture((CameraMosaicVideoLayer::pictureRect(*layer.tileState(id)).size() * layer.devicePixelRatioF()).toSize(),
                       QImage::Format_RGB32);
        picture.fill(Qt::red);
        layer.pipeline(id)->videoSink().latestFrame()->publish(picture);
    };
    for (const auto& entry : group.entries)
        publish(entry.id);
    QTest::qWait(100);

    struct PaintSpy : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } spy;
    layer.installEventFilter(&spy);
    publish(a);
    ASSERT_TRUE(test::waitUntil([&] { return !spy.painted.isEmpty(); }));
    layer.removeEventFilter(&spy);
    const QRect own = layer.tileState(a)->frame.toAlignedRect();
    EXPECT_EQ(spy.painted, QRegion(own));
    for (const auto& entry : group.entries) {
        if (entry.id != a) {
            EXPECT_TRUE((spy.painted & layer.tileState(entry.id)->frame.toAlignedRect()).isEmpty());
        }
    }
}

TEST(CameraMosaicVideoLayer, PicturesCoverTheirTileOrFitInsideIt)
{
    CameraMosaicVideoLayer::TileState state;
    state.frame = QRectF(0, 0, 400, 400);
    state.aspectRatio = 2;
    EXPECT_EQ(CameraMosaicVideoLayer::pictureRect(state), QRectF(-200, 0, 800, 400));
    state.fit = 0.5;
    EXPECT_EQ(CameraMosaicVideoLayer::pictureRect(state), QRectF(-100, 50, 600, 300)) << "half-way between the two";
    state.fit = 1;
    EXPECT_EQ(CameraMosaicVideoLayer::pictureRect(state), QRectF(0, 100, 400, 200));
    state.transform.scale = 2;
    state.transform.offset = QPointF(10, 0);
    EXPECT_EQ(CameraMosaicVideoLayer::pictureRect(state), QRectF(-190, 0, 800, 400));
}

TEST(CameraMosaicSurface, LayoutKeysChangeWithEveryListedValue)
{
    const QUuid id = QUuid::createUuid();
    CameraMosaicLayoutResult layout{QSizeF(1280, 720), {{id, QRectF(0, 0, 640.5, 360)}}, CameraMosaicPrimaryAxis::horizontal, 2};
    const QString key = CameraMosaicSurface::layoutKey(layout, 2);
    EXPECT_EQ(key, QStringLiteral("1280|720|2|2|") + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(":0:0:640.5:360"));
    EXPECT_EQ(CameraMosaicSurface::layoutKey(layout, 2), key);
    EXPECT_NE(CameraMosaicSurface::layoutKey(layout, 1), key);
    layout.frames[0].frame.setHeight(361);
    EXPECT_NE(CameraMosaicSurface::layoutKey(layout, 2), key);
}

} // namespace

// A tile's level meter rises above the open control panel instead of hiding under it, and goes
// back to the picture's corner when the panel closes.
TEST_F(CameraGroupPlaybackViewTest, TheLevelMeterStaysClearOfTheControlPanel)
{
    ReduceMotion motion(true);
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B")),
                                 addCamera(QStringLiteral("C")), addCamera(QStringLiteral("D"))});
    auto view = show(group);
    QHash<CameraAudioHistogramOverlay*, QRect> alone;
    for (const auto& entry : group.entries) {
        auto* meter = view->surface().tile(entry.id)->findChild<CameraAudioHistogramOverlay*>();
        ASSERT_TRUE(meter);
        alone.insert(meter, meter->geometry());
    }
    const auto inView = [&](QWidget* widget) { return QRect(widget->mapTo(view.get(), QPoint()), widget->size()); };

    view->setSelectedEntryID(group.entries[0].id);
    ASSERT_TRUE(view->controlPanel());
    QCoreApplication::processEvents();
    const QRect panel = view->controlPanel()->geometry();
    int lifted = 0;
    for (auto* meter : alone.keys()) {
        // A tile the panel covers to its top keeps the meter at its top.
        const bool room = panel.top() - inView(meter->parentWidget()).top() >= meter->height() + 16;
        if (room) {
            EXPECT_FALSE(panel.intersects(inView(meter)));
        }
        lifted += room && meter->geometry() != alone.value(meter) ? 1 : 0;
    }
    EXPECT_GT(lifted, 0) << "the panel reaches over a meter's corner";

    view->setSelectedEntryID(std::nullopt);
    QCoreApplication::processEvents();
    for (auto* meter : alone.keys())
        EXPECT_EQ(meter->geometry(), alone.value(meter));
}

// A tile's badge takes the size of what it shows when a recording starts and when a message
// comes, not the empty size it had while nothing recorded.
TEST_F(CameraGroupPlaybackViewTest, TheRecordingBadgeGrowsWithWhatItShows)
{
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B"))});
    auto view = show(group);
    auto* tile = view->surface().tile(group.entries[0].id);
    ASSERT_TRUE(tile);
    auto* badge = tile->findChild<CameraRecordingBadge*>();
    ASSERT_TRUE(badge);
    auto& capture = static_cast<test::FakeCameraCapture&>(tile->item().capture());
    EXPECT_FALSE(badge->isVisible());

    capture.set({CameraCaptureController::RecordingKind::recording, std::chrono::steady_clock::now()});
    QCoreApplication::processEvents();
    ASSERT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->size(), badge->sizeHint()) << "the running recording's time is shown whole";

    capture.statusMessage = QStringLiteral("Recording saved to Pictures.");
    capture.set({});
    QCoreApplication::processEvents();
    ASSERT_TRUE(badge->isVisible());
    EXPECT_GT(badge->width(), 0);
    EXPECT_EQ(badge->height(), badge->heightForWidth(badge->width())) << "every line of the message is shown";
}

// On a managed display whose policy turns audio and captures off and whose Space the deployment
// holds, the panel offers none of those controls as if they worked: each is off and says why.
TEST_F(CameraGroupPlaybackViewTest, ControlsTheManagedPolicyForbidsAreOffAndSayWhy)
{
    const auto group = addGroup({addCamera(QStringLiteral("Lobby"))});
    auto view = show(group);
    streamAll(view->viewModel());
    struct Restore {
        ~Restore()
        {
            ManagedSpaceWriteLock::engage(std::nullopt);
            ManagedFeatureGate::shared().apply(false, ManagedDevicePolicy::unrestricted());
            ManagedFeatureGate::shared().postPolicyDidChange();
        }
    } restore;
    view->setSelectedEntryID(group.entries[0].id);
    ASSERT_TRUE(test::waitUntil([&] { return view->controlPanel() != nullptr; }));
    CameraPlaybackControlPanel& panel = *view->controlPanel();
    const auto button = [&](const char* name) { return panel.findChild<QAbstractButton*>(QLatin1String(name)); };
    ASSERT_TRUE(button("audioButton") && button("snapshotButton") && button("recordButton"));
    EXPECT_TRUE(button("audioButton")->isEnabled());
    EXPECT_TRUE(button("snapshotButton")->isEnabled());

    ManagedFeatureGate::shared().apply(true, ManagedDevicePolicy::managedDefault());
    ManagedSpaceWriteLock::engage(groups.spaceID());
    ManagedFeatureGate::shared().postPolicyDidChange();
    QApplication::processEvents();
    EXPECT_FALSE(button("audioButton")->isEnabled());
    EXPECT_EQ(button("audioButton")->toolTip(), QStringLiteral("This computer's organization turned audio off."));
    EXPECT_FALSE(button("snapshotButton")->isEnabled());
    EXPECT_FALSE(button("recordButton")->isEnabled());
    EXPECT_EQ(button("recordButton")->toolTip(),
              QStringLiteral("This computer's organization turned snapshots and recordings off."));
    for (const char* title : {"Rotate 90°", "Flip Horizontal", "Flip Vertical"}) {
        QAbstractButton* turn = nullptr;
        for (auto* candidate : panel.findChildren<QAbstractButton*>())
            if (candidate->accessibleName() == QString::fromUtf8(title))
                turn = candidate;
        ASSERT_TRUE(turn) << title;
        EXPECT_FALSE(turn->isEnabled()) << title;
        // A quarter turn is an act, read as a button; the flips are states, read as check boxes.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(turn);
        ASSERT_TRUE(read) << title;
        EXPECT_EQ(read->role(), QString::fromUtf8(title).startsWith(u"Rotate") ? QAccessible::Button : QAccessible::CheckBox) << title;
        EXPECT_TRUE(turn->toolTip().contains(QStringLiteral("orientation"))) << title;
    }
    auto* note = panel.findChild<QLabel*>(QStringLiteral("managedNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("turned audio off"))) << note->text().toStdString();
}

namespace {

QAbstractButton* buttonNamed(QWidget& panel, const QString& accessibleName)
{
    for (auto* candidate : panel.findChildren<QAbstractButton*>())
        if (candidate->accessibleName() == accessibleName)
            return candidate;
    return nullptr;
}

// A turn and a change of the PTZ speeds made while the settings file cannot grow: each goes back to
// what is stored and the panel says why where it was pressed; the next saved change clears that.
void expectFailedSavesGoBackAndSayWhy(QWidget& panel, CameraPlaybackSessionModel& session,
                                      const std::function<CameraOrientation()>& storedOrientation,
                                      const std::function<PTZSpeeds()>& storedSpeeds)
{
    auto* rotate = buttonNamed(panel, QStringLiteral("Rotate 90°"));
    auto* note = panel.findChild<QLabel*>(QStringLiteral("settingNote"));
    auto* degrees = panel.findChild<QLabel*>(QStringLiteral("orientationDegrees"));
    ASSERT_TRUE(rotate && note && degrees);
    {
        const test::FileSizeLimit full;
        QTest::mouseClick(rotate, Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return note->isVisible(); })) << "the failed save is said";
    }
    EXPECT_EQ(note->text().toStdString(),
              "The orientation could not be saved: the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
    EXPECT_EQ(session.orientation(), CameraOrientation::identity());
    EXPECT_EQ(storedOrientation(), CameraOrientation::identity());
    EXPECT_EQ(degrees->text(), QStringLiteral("0°"));
    QTest::mouseClick(rotate, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !note->isVisible(); })) << "a saved turn clears the reason";
    EXPECT_EQ(storedOrientation().quarterTurns, 1);
    EXPECT_EQ(degrees->text(), QStringLiteral("90°"));

    auto* pan = panel.findChild<QSlider*>(QStringLiteral("panSpeedSlider"));
    auto* status = panel.findChild<QLabel*>(QStringLiteral("ptzStatus"));
    ASSERT_TRUE(pan && status);
    const int before = pan->value();
    const PTZSpeeds stored = storedSpeeds();
    {
        const test::FileSizeLimit full;
        pan->setValue(before - 4);
        EXPECT_TRUE(test::waitUntil([&] { return session.ptz().saveError().has_value(); })) << "the failed save is said";
    }
    EXPECT_EQ(status->text().toStdString(),
              "The PTZ speeds could not be saved: the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
    EXPECT_EQ(pan->value(), before) << "the slider shows what is stored";
    EXPECT_EQ(session.ptz().speeds(), stored);
    EXPECT_EQ(storedSpeeds(), stored);
    pan->setValue(before - 4);
    ASSERT_TRUE(test::waitUntil([&] { return !session.ptz().saveError(); })) << "a saved change clears the reason";
    EXPECT_EQ(pan->value(), before - 4);
    EXPECT_EQ(storedSpeeds(), session.ptz().speeds());
    EXPECT_NE(storedSpeeds(), stored);
}

} // namespace

TEST_F(CameraGroupPlaybackViewTest, ATileTurnOrSpeedThatCouldNotBeSavedGoesBackAndSaysWhy)
{
    const auto camera = addCamera(QStringLiteral("Lobby"));
    const auto group = addGroup({camera});
    const QUuid entry = group.entries[0].id;
    auto view = show(group);
    view->setSelectedEntryID(entry);
    ASSERT_TRUE(test::waitUntil([&] { return view->controlPanel() != nullptr; }));
    QPointer<CameraPlaybackControlPanel> panel = view->controlPanel();
    expectFailedSavesGoBackAndSayWhy(
        *panel, *view->viewModel().session(entry),
        [&] { return groups.group(group.id)->entries[0].orientation; },
        [&] { return cameras.cameras().value(0).ptzSpeeds; });
    EXPECT_EQ(view->controlPanel(), panel.data()) << "the same panel throughout";
}

TEST_F(CameraGroupPlaybackViewTest, ACameraWindowTurnOrSpeedThatCouldNotBeSavedGoesBackAndSaysWhy)
{
    const auto camera = addCamera(QStringLiteral("Lobby"));
    CameraPlaybackSessionModel::Environment environment;
    environment.playback = harness.dependencies();
    environment.ptz = test::ptzDependencies(nullptr);
    environment.makeCapture = [this](const CameraRecord&) {
        captures.push_back(std::make_shared<test::FakeCameraCapture>());
        return captures.back();
    };
    environment.permits = [](ManagedFeature) { return true; };
    QWidget window;
    auto* view = new CameraPlaybackView(
        std::make_unique<CameraPlaybackSessionModel>(QUuid::createUuid(), camera, std::nullopt, 16.0 / 9.0, environment),
        &cameras, {}, &window);
    window.resize(1000, 700);
    view->resize(1000, 700);
    window.show();
    view->appear();
    view->toggleCameraControls();
    QPointer<CameraPlaybackControlPanel> panel = view->controlPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    expectFailedSavesGoBackAndSayWhy(
        *panel, view->session(), [&] { return cameras.cameras().value(0).orientation; },
        [&] { return cameras.cameras().value(0).ptzSpeeds; });
    view->disappear();
}

// The sound switch and the scale of a tile whose write fails follow what is stored, as its turn
// does: the sound stays off, the slider goes back, and the panel says why; a saved change clears it.
TEST_F(CameraGroupPlaybackViewTest, ATileSoundOrScaleThatCouldNotBeSavedGoesBackAndSaysWhy)
{
    auto group = addGroup({addCamera(QStringLiteral("Lobby")), addCamera(QStringLiteral("Hall"))});
    group.groupScale = 3;
    test::finished(groups.upsert(group));
    const QUuid entry = group.entries[0].id;
    auto view = show(group);
    streamAll(view->viewModel());
    view->setSelectedEntryID(entry);
    ASSERT_TRUE(test::waitUntil([&] { return view->controlPanel() != nullptr; }));
    QPointer<CameraPlaybackControlPanel> panel = view->controlPanel();
    auto* audio = panel->findChild<QAbstractButton*>(QStringLiteral("audioButton"));
    auto* note = panel->findChild<QLabel*>(QStringLiteral("settingNote"));
    auto* scale = panel->findChild<QSlider*>(QStringLiteral("scaleSlider"));
    ASSERT_TRUE(audio && note && scale);
    ASSERT_TRUE(audio->isEnabled());
    auto& playback = view->viewModel().session(entry)->playback();
    const auto stored = [&] { return groups.group(group.id)->entries[0]; };

    {
        const test::FileSizeLimit full;
        QTest::mouseClick(audio, Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return note->isVisible(); })) << "the failed save is said";
    }
    EXPECT_EQ(note->text().toStdString(), "Sound could not be turned on: the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
    EXPECT_FALSE(stored().audioPlaybackEnabled);
    EXPECT_FALSE(playback.audioPlaybackEnabled()) << "the sound follows what is stored";
    EXPECT_EQ(audio->accessibleName(), QStringLiteral("Enable Audio"));
    QTest::mouseClick(audio, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !note->isVisible(); })) << "a saved switch clears the reason";
    EXPECT_TRUE(stored().audioPlaybackEnabled);
    EXPECT_TRUE(playback.audioPlaybackEnabled());
    EXPECT_EQ(audio->accessibleName(), QStringLiteral("Disable Audio"));

    // Set at once, or dragged by the person (the saves fail while the handle is held).
    const struct {
        const char* name;
        std::function<void()> move;
    } moves[] = {
        {"set", [&] { scale->setValue(3); }},
        {"dragged", [&] { EXPECT_TRUE(test::dragSliderHandle(scale, scale->width() * 2)); }},
    };
    int saved = 1;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        {
            const test::FileSizeLimit full;
            move.move();
            EXPECT_TRUE(test::waitUntil([&] { return note->isVisible(); })) << "the failed save is said";
        }
        EXPECT_EQ(note->text().toStdString(), "The scale could not be saved: the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
        EXPECT_EQ(stored().tileScale, saved);
        EXPECT_EQ(view->viewModel().entry(entry)->tileScale, saved);
        EXPECT_TRUE(test::waitUntil([&] { return scale->value() == saved; })) << "the slider shows what is stored, not " << scale->value();
        scale->setValue(++saved);
        ASSERT_TRUE(test::waitUntil([&] { return !note->isVisible(); })) << "a saved scale clears the reason";
        EXPECT_EQ(stored().tileScale, saved);
        EXPECT_EQ(scale->value(), saved);
    }
    EXPECT_EQ(view->controlPanel(), panel.data()) << "the same panel throughout";
}

// A layout change from the group's options whose write fails (its scale, a reset) goes back to what
// is stored and the window says why; the next saved change takes the reason away.
TEST_F(CameraGroupPlaybackViewTest, AGroupLayoutChangeThatCouldNotBeSavedGoesBackAndSaysWhy)
{
    const auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B"))});
    auto view = show(group);
    auto* scales = view->groupOptionsMenu()->findChild<QMenu*>(QStringLiteral("groupScaleMenu"));
    ASSERT_TRUE(scales);
    const auto message = [&] { return view->viewModel().captureMessage().value_or(QString()); };
    {
        const test::FileSizeLimit full;
        scales->actions()[3]->trigger();
        EXPECT_TRUE(test::waitUntil([&] { return !message().isEmpty(); })) << "the failed save is said";
    }
    EXPECT_EQ(message().toStdString(),
              "The layout could not be saved: the settings file cannot grow past the file size limit set for Orlentis "
              "(ulimit -f).");
    EXPECT_EQ(groups.group(group.id)->groupScale, 1);
    EXPECT_EQ(view->viewModel().group().groupScale, 1) << "the window shows what is stored";
    scales->actions()[2]->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return message().isEmpty(); })) << "a saved change clears the reason";
    EXPECT_EQ(groups.group(group.id)->groupScale, 3);
    EXPECT_EQ(view->viewModel().group().groupScale, 3);
}
