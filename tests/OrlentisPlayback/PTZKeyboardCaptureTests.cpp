#include "OrlentisPlayback/CameraPTZController.h"
#include "OrlentisPlayback/PTZKeyboardCapture.h"

#include "PlaybackTestFakes.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

struct KeyFixture {
    std::shared_ptr<test::RecordingPTZController> service = std::make_shared<test::RecordingPTZController>();
    CameraPTZController controller;
    QWidget window;
    QWidget* view;
    QLineEdit* field;
    PTZKeyboardCapture capture;

    static CameraRecord onvifCamera()
    {
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.kind = CameraConnectionKind::onvif;
        return camera;
    }

    KeyFixture()
        : controller(onvifCamera(), CameraOrientation::identity(),
                     test::ptzDependencies(service))
        , view(new QWidget(&window))
        , field(new QLineEdit(&window))
        , capture(view, [this] { return &controller; })
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(field);
        view->setFocusPolicy(Qt::StrongFocus);
        window.show();
        window.activateWindow();
        view->setFocus();
        controller.setEnabled(true);
        test::waitUntil([this] { return controller.showsControls(); });
    }

    bool send(QEvent::Type type, int key, bool autoRepeat = false, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              QWidget* receiver = nullptr)
    {
        QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(receiver ? receiver : view, &event);
        return event.isAccepted();
    }
    void settle() { QTest::qWait(PTZKeyboardCapture::kReleaseDebounceMilliseconds * 3); }
};

} // namespace

TEST(PTZKeyboardCaptureTests, MapsTheKeyTable)
{
    struct Case {
        int key;
        std::optional<PTZKeyState::Key> expected;
    };
    for (const auto& [key, expected] : std::initializer_list<Case>{
             {Qt::Key_Left, PTZKeyState::Key::left}, {Qt::Key_Right, PTZKeyState::Key::right},
             {Qt::Key_Up, PTZKeyState::Key::up}, {Qt::Key_Down, PTZKeyState::Key::down},
             {Qt::Key_Plus, PTZKeyState::Key::zoomIn}, {Qt::Key_Equal, PTZKeyState::Key::zoomIn},
             {Qt::Key_Minus, PTZKeyState::Key::zoomOut}, {Qt::Key_Underscore, PTZKeyState::Key::zoomOut},
             {Qt::Key_A, std::nullopt}, {Qt::Key_Space, std::nullopt}}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        EXPECT_EQ(PTZKeyboardCapture::ptzKey(event), expected) << key;
    }
}

TEST(PTZKeyboardCaptureTests, AutoRepeatPairsAreSwallowedWithoutACall)
{
    KeyFixture fixture;
    fixture.send(QEvent::KeyPress, Qt::Key_Right);
    for (int pair = 0; pair < 12; ++pair) {
        fixture.send(QEvent::KeyRelease, Qt::Key_Right, true);
        fixture.send(QEvent::KeyPress, Qt::Key_Right, true);
    }
    // An unmarked pair (the next press was not queued yet) is a repeat too.
    fixture.send(QEvent::KeyRelease, Qt::Key_Right);
    fixture.send(QEvent::KeyPress, Qt::Key_Right);
    fixture.settle();
    fixture.send(QEvent::KeyRelease, Qt::Key_Right);
    fixture.settle();
    const std::vector<PTZVector> expected{{1, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(fixture.service->moves, expected);
}

TEST(PTZKeyboardCaptureTests, HeldKeysAddUpAndReleaseInTurn)
{
    KeyFixture fixture;
    fixture.send(QEvent::KeyPress, Qt::Key_Up);
    fixture.send(QEvent::KeyPress, Qt::Key_Left);
    fixture.send(QEvent::KeyRelease, Qt::Key_Up);
    fixture.settle();
    fixture.send(QEvent::KeyRelease, Qt::Key_Left);
    fixture.settle();
    const std::vector<PTZVector> expected{{0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(fixture.service->moves, expected);
}

TEST(PTZKeyboardCaptureTests, CtrlTextInputsAndHiddenControlsPassKeysOn)
{
    KeyFixture fixture;
    fixture.send(QEvent::KeyPress, Qt::Key_Left, false, Qt::ControlModifier);
    fixture.field->setFocus();
    fixture.send(QEvent::KeyPress, Qt::Key_Left, false, Qt::NoModifier, fixture.field);
    fixture.view->setFocus();
    fixture.controller.setEnabled(false);
    fixture.service->moves.clear();
    fixture.send(QEvent::KeyPress, Qt::Key_Left);
    fixture.settle();
    EXPECT_TRUE(fixture.service->moves.empty());
    // Shift is the plain key.
    fixture.controller.setEnabled(true);
    fixture.send(QEvent::KeyPress, Qt::Key_Left, false, Qt::ShiftModifier);
    EXPECT_EQ(fixture.service->moves, std::vector<PTZVector>(1, PTZVector{-1, 0, 0}));
}

TEST(PTZKeyboardCaptureTests, AReleaseInAnotherWindowOrADeactivationStopsTheMove)
{
    KeyFixture fixture;
    QWidget popup;
    popup.show();
    fixture.send(QEvent::KeyPress, Qt::Key_Down);
    // The popup took the key-up: the key is released at once and the event is left alone.
    fixture.send(QEvent::KeyRelease, Qt::Key_Down, false, Qt::NoModifier, &popup);
    const std::vector<PTZVector> expected{{0, -1, 0}, {0, 0, 0}};
    EXPECT_EQ(fixture.service->moves, expected);

    fixture.send(QEvent::KeyPress, Qt::Key_Plus);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&fixture.window, &deactivate);
    EXPECT_EQ(fixture.service->moves.back(), PTZVector::zero());
    EXPECT_TRUE(fixture.controller.keyState().pressed.empty());
}

// Where the host lets the keys steer (its picture), they do; a slider beside it keeps its own keys.
// A key pressed on the picture and let go after the focus went on to the slider still stops.
TEST(PTZKeyboardCaptureTests, AControlOutsideWhereTheKeysSteerKeepsThemAndAHeldKeyStillStops)
{
    KeyFixture fixture;
    auto* slider = new QSlider(Qt::Horizontal, &fixture.window);
    slider->setRange(0, 10);
    slider->setValue(5);
    fixture.window.layout()->addWidget(slider);
    slider->show();
    fixture.capture.setSteersFrom([&](const QWidget* focused) { return focused == fixture.view; });

    slider->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return slider->hasFocus(); }));
    QTest::keyClick(slider, Qt::Key_Right);
    fixture.settle();
    EXPECT_EQ(slider->value(), 6);
    EXPECT_TRUE(fixture.service->moves.empty());

    fixture.view->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.view->hasFocus(); }));
    fixture.send(QEvent::KeyPress, Qt::Key_Left);
    slider->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return slider->hasFocus(); }));
    fixture.send(QEvent::KeyRelease, Qt::Key_Left, false, Qt::NoModifier, slider);
    const std::vector<PTZVector> expected{{-1, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(fixture.service->moves, expected);
}
