#include "OrlentisPlayback/CameraPTZControlPad.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisPlayback/CameraPTZController.h"
#include "OrlentisPlayback/PTZHoldButton.h"

#include "PlaybackTestFakes.h"
#include "Support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

struct PadFixture {
    std::shared_ptr<test::RecordingPTZController> service = std::make_shared<test::RecordingPTZController>();
    std::unique_ptr<CameraPTZController> controller;

    explicit PadFixture(PTZCapabilities offered = {true, true, true, true, false})
    {
        service->offered = offered;
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.kind = CameraConnectionKind::onvif;
        controller = std::make_unique<CameraPTZController>(camera, CameraOrientation::identity(),
                                                           test::ptzDependencies(service));
        controller->setEnabled(true);
        test::waitUntil([this] { return controller->showsControls(); });
    }
};

int stops(const std::vector<PTZVector>& moves)
{
    return int(std::ranges::count(moves, PTZVector::zero()));
}

} // namespace

TEST(PTZControlPadTests, AHeldButtonReleasesWhenHiddenDisabledDestroyedOrDeactivated)
{
    for (const char* way : {"hidden", "disabled", "destroyed", "deactivated", "released"}) {
        int presses = 0;
        int releases = 0;
        QWidget window;
        auto* button = new PTZHoldButton(QStringLiteral("chevron.up"), QStringLiteral("Tilt Up"), 44, [&] { ++presses; },
                                         [&] { ++releases; }, &window);
        window.show();
        QTest::mousePress(button, Qt::LeftButton);
        // Dragging off the button keeps the move.
        QTest::mouseMove(button, QPoint(200, 200));
        EXPECT_EQ(presses, 1) << way;
        EXPECT_EQ(releases, 0) << way;
        const std::string name = way;
        if (name == "hidden")
            button->hide();
        else if (name == "disabled")
            button->setEnabled(false);
        else if (name == "destroyed")
            delete button;
        else if (name == "deactivated") {
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(&window, &deactivate);
        } else
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 200));
        EXPECT_EQ(releases, 1) << way;
        if (name != "destroyed") {
            // The later mouse-up finds nothing held.
            QTest::mouseRelease(button, Qt::LeftButton);
            EXPECT_EQ(releases, 1) << way;
        }
    }
}

TEST(PTZControlPadTests, AHoldButtonOfThePadHiddenWhilePressedSendsOneStop)
{
    PadFixture fixture;
    CameraPTZControlPad pad(*fixture.controller, false);
    pad.show();
    PTZHoldButton* up = nullptr;
    for (auto* button : pad.findChildren<PTZHoldButton*>())
        if (button->accessibleName() == QStringLiteral("Tilt Up"))
            up = button;
    ASSERT_NE(up, nullptr);
    QTest::mousePress(up, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return fixture.service->moves.size() == 1; }));
    EXPECT_EQ(fixture.service->moves[0], (PTZVector{0, 1, 0}));
    pad.hide();
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return stops(fixture.service->moves) == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(stops(fixture.service->moves), 1);
    EXPECT_EQ(fixture.service->moves.size(), 2u);
}

TEST(PTZControlPadTests, ButtonsFollowTheCapabilities)
{
    struct Case {
        PTZCapabilities offered;
        int holdButtons;
        bool home;
        bool presets;
    };
    for (const auto& c : std::initializer_list<Case>{{{true, true, true, true, false}, 6, true, true},
                                                     {{false, true, false, false, false}, 2, false, false},
                                                     {{true, false, false, false, false}, 4, false, false},
                                                     {{true, false, false, true, false}, 4, true, true}}) {
        PadFixture fixture(c.offered);
        CameraPTZControlPad pad(*fixture.controller, true);
        EXPECT_EQ(pad.findChildren<PTZHoldButton*>().size(), c.holdButtons);
        const auto named = [&](const QString& name) {
            for (auto* widget : pad.findChildren<QWidget*>())
                if (widget->accessibleName() == name)
                    return true;
            return false;
        };
        EXPECT_EQ(named(QStringLiteral("Home Position")), c.home && c.offered.canPanTilt);
        EXPECT_EQ(named(QStringLiteral("Presets")), c.presets);
    }
}

TEST(PTZControlPadTests, PresetNamesShowVerbatim)
{
    PadFixture fixture;
    fixture.service->storedPresets = {{QStringLiteral("1"), QStringLiteral("<b>A&B</b>\tx")}};
    CameraPTZControlPad pad(*fixture.controller, false);
    QMenu menu;
    pad.fillPresetsMenu(menu);
    QStringList texts;
    for (auto* action : menu.actions())
        texts << action->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No Presets")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Refresh Presets")));
    QCoro::waitFor(fixture.controller->refreshPresets());
    pad.fillPresetsMenu(menu);
    QAction* preset = nullptr;
    for (auto* action : menu.actions())
        if (action->data().toString() == QStringLiteral("1"))
            preset = action;
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->text(), QStringLiteral("<b>A&&B</b>\tx"));
    EXPECT_EQ(preset->toolTip(), plainToolTip(QStringLiteral("<b>A&B</b>\tx")));
}

// A screen reader reads each button's name and description: its label in words, never the
// tooltip's markup.
TEST(PTZControlPadTests, EachButtonIsDescribedInWords)
{
    PadFixture fixture;
    CameraPTZControlPad pad(*fixture.controller, true);
    int buttons = 0;
    for (auto* button : pad.findChildren<QWidget*>()) {
        if (button->toolTip().isEmpty())
            continue;
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(read);
        const QString name = read->text(QAccessible::Name);
        const QString description = read->text(QAccessible::Description);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(description.contains(u'<')) << description.toStdString();
        EXPECT_EQ(description, name);
        ++buttons;
    }
    EXPECT_EQ(buttons, 8);
}
