#include "OrlentisPlayback/CameraImageTransform.h"
#include "OrlentisPlayback/CameraImageZoomModifier.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

using namespace orlentis;

namespace {

constexpr double kWide = 16.0 / 9.0;

CameraImageGestureChange pinch(double magnification, QPointF anchor = {0.5, 0.5})
{
    return {magnification, anchor, {}};
}

} // namespace

TEST(CameraImageTransformTests, ResolvesScaleLimitsAndAnchors)
{
    const QSizeF view(1000, 500);
    struct Case {
        const char* name;
        CameraImageTransform committed;
        CameraImageGestureChange change;
        QSizeF size;
        double ratio;
        CameraImageTransform expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        // The picture is 888.9 wide in a 1000-wide view: vertical pan opens at once, horizontal only above 1.125.
        {"s 1.1 opens only vertical pan", {}, {1.1, {0.5, 0.5}, {400, 400}}, view, kWide, {1.1, {0, 25}}},
        {"pinch 2 at (0.75, 0.5)", {}, pinch(2, {0.75, 0.5}), view, kWide, {2, {-250, 0}}},
        {"at most 8", {}, pinch(20), view, kWide, {8, {0, 0}}},
        {"below 1 commits 1", {2, {100, 50}}, pinch(0.25), view, kWide, {1, {0, 0}}},
        {"unzoomed never pans", {}, {1, {0.5, 0.5}, {300, 200}}, view, kWide, {1, {0, 0}}},
        {"2x of 16:9 in 16:9 pans half each way", {}, {2, {0.5, 0.5}, {2000, -2000}}, QSizeF(1600, 900), kWide, {2, {800, -450}}},
        {"committed offset clamped again", {2, {5000, 0}}, {}, view, kWide, {2, {388.8888888888889, 0}}},
        {"zero size", {2, {10, 10}}, pinch(2), QSizeF(0, 500), kWide, {}},
        {"ratio 0", {2, {10, 10}}, pinch(2), view, 0, {}},
        {"ratio NaN", {2, {10, 10}}, pinch(2), view, nan, {}},
    };
    for (const auto& c : cases) {
        const auto result = resolvedTransform(c.committed, c.change, c.size, c.ratio);
        EXPECT_NEAR(result.scale, c.expected.scale, 1e-9) << c.name;
        EXPECT_NEAR(result.offset.x(), c.expected.offset.x(), 1e-6) << c.name;
        EXPECT_NEAR(result.offset.y(), c.expected.offset.y(), 1e-6) << c.name;
    }
}

TEST(CameraImageTransformTests, CtrlWheelZoomsAboutThePointerAndAResizeResets)
{
    QWidget view;
    view.resize(1000, 500);
    view.show();
    CameraImageZoomModifier zoom(&view, kWide);
    // A plain wheel turn is not a zoom.
    QWheelEvent plain(QPointF(750, 250), QPointF(750, 250), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &plain);
    EXPECT_EQ(zoom.transform(), CameraImageTransform::identity());
    QWheelEvent notch(QPointF(750, 250), QPointF(750, 250), {}, QPoint(0, 240), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &notch);
    EXPECT_NEAR(zoom.transform().scale, 1.5625, 1e-9);
    EXPECT_LT(zoom.transform().offset.x(), 0);

    view.resize(800, 500);
    EXPECT_EQ(zoom.transform(), CameraImageTransform::identity());
    zoom.setTransform({2, {0, 0}});
    zoom.setAspectRatio(9.0 / 16.0);
    EXPECT_EQ(zoom.transform(), CameraImageTransform::identity());
}

// The keys a person tries first zoom the focused picture about its centre, one wheel notch a press,
// within the whole picture and the largest scale. Ctrl+0 is also a window command ("Show Main
// Window"): the picture takes it only while it has a zoom to undo.
TEST(CameraImageTransformTests, CtrlPlusMinusAndZeroZoomTheFocusedPicture)
{
    QWidget window;
    window.resize(1000, 500);
    auto* picture = new QWidget(&window);
    picture->setGeometry(0, 0, 1000, 500);
    picture->setFocusPolicy(Qt::TabFocus);
    QAction showMainWindow(&window);
    showMainWindow.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    showMainWindow.setShortcutContext(Qt::WindowShortcut);
    window.addAction(&showMainWindow);
    int windowCommands = 0;
    QObject::connect(&showMainWindow, &QAction::triggered, [&] { ++windowCommands; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    picture->setFocus(Qt::TabFocusReason);
    CameraImageZoomModifier zoom(picture, kWide);

    const struct {
        const char* what;
        double from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double to;
        int windowCommands = 0;
    } cases[] = {
        {"Ctrl++ typed with Shift", 1, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 1.25},
        {"Ctrl+= beside it", 1, Qt::Key_Equal, Qt::ControlModifier, 1.25},
        {"Ctrl++ on the keypad", 2, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 2.5},
        {"Ctrl++ at the largest scale", 8, Qt::Key_Plus, Qt::ControlModifier, 8},
        {"Ctrl+-", 2, Qt::Key_Minus, Qt::ControlModifier, 1.6},
        {"Ctrl+- on the keypad", 2.5, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 2},
        {"Ctrl+- never below the whole picture", 1.1, Qt::Key_Minus, Qt::ControlModifier, 1},
        {"Ctrl+0 undoes the zoom", 3, Qt::Key_0, Qt::ControlModifier, 1},
        {"Ctrl+0 unzoomed is the window's", 1, Qt::Key_0, Qt::ControlModifier, 1, 1},
        {"+ alone", 1, Qt::Key_Plus, Qt::NoModifier, 1},
        {"Ctrl+Alt++ is another shortcut", 1, Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        zoom.setTransform({test.from, {0, 0}});
        windowCommands = 0;
        QTest::keyClick(picture, test.key, test.modifiers);
        EXPECT_NEAR(zoom.transform().scale, test.to, 1e-9);
        EXPECT_EQ(zoom.transform().offset, QPointF(0, 0)) << "about the centre";
        EXPECT_EQ(windowCommands, test.windowCommands);
    }
}
