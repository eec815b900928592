#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "OrlentisPlayback/CameraAudioHistogramOverlay.h"
#include "OrlentisPlayback/CameraCaptureControls.h"
#include "OrlentisPlayback/CameraPTZController.h"
#include "OrlentisPlayback/CameraPTZPanelSection.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"
#include "OrlentisPlayback/CameraRecordingBadge.h"
#include "OrlentisPlayback/CameraSnapshotPreview.h"
#include "OrlentisPlayback/PlaybackChromeInteraction.h"
#include "OrlentisPlayback/PlaybackIssueButton.h"

#include "PlaybackTestFakes.h"
#include "Support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace orlentis;
using namespace std::chrono_literals;

TEST(PlaybackControlsTests, BadgeTimesAndStates)
{
    EXPECT_EQ(CameraRecordingBadge::elapsedText(7s), QStringLiteral("0:07"));
    EXPECT_EQ(CameraRecordingBadge::elapsedText(65s), QStringLiteral("1:05"));
    EXPECT_EQ(CameraRecordingBadge::elapsedText(754s), QStringLiteral("12:34"));
    EXPECT_EQ(CameraRecordingBadge::elapsedText(3723s), QStringLiteral("1:02:03"));
    EXPECT_EQ(CameraRecordingBadge::elapsedText(-5s), QStringLiteral("0:00"));

    test::FakeCameraCapture capture;
    CameraRecordingBadge badge(capture, false);
    EXPECT_TRUE(badge.isHidden());
    capture.set({CameraCaptureController::RecordingKind::starting, {}});
    EXPECT_FALSE(badge.isHidden());
    EXPECT_EQ(badge.statusText(), QStringLiteral("Starting…"));
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("Stop recording Front Door"));
    capture.set({CameraCaptureController::RecordingKind::recording, std::chrono::steady_clock::now() - 65s});
    EXPECT_EQ(badge.statusText(), QStringLiteral("1:05"));
    badge.show();
    QTest::mouseClick(&badge, Qt::LeftButton);
    ASSERT_EQ(capture.stopReasons.size(), 1u);
    EXPECT_FALSE(capture.stopReasons[0].has_value());
    capture.set({CameraCaptureController::RecordingKind::saving, {}});
    EXPECT_EQ(badge.statusText(), QStringLiteral("Saving…"));
    EXPECT_FALSE(badge.isEnabled());
    EXPECT_TRUE(badge.accessibleName().startsWith(QStringLiteral("Saving ")));
}

TEST(PlaybackControlsTests, CaptureButtonsFollowStreamingAndRecording)
{
    test::FakeCameraCapture capture;
    CameraCaptureControls controls(capture, false);
    EXPECT_FALSE(controls.snapshotButton()->isEnabled());
    EXPECT_FALSE(controls.recordButton()->isEnabled());
    EXPECT_EQ(controls.recordButton()->text(), QStringLiteral("Start Recording"));
    capture.set({CameraCaptureController::RecordingKind::recording, std::chrono::steady_clock::now()});
    EXPECT_TRUE(controls.recordButton()->isEnabled());
    EXPECT_EQ(controls.recordButton()->text(), QStringLiteral("Stop Recording"));
    controls.recordButton()->click();
    EXPECT_EQ(capture.stopReasons.size(), 1u);
    capture.set({CameraCaptureController::RecordingKind::starting, {}});
    EXPECT_EQ(controls.recordButton()->text(), QStringLiteral("Cancel Recording"));
    capture.set({CameraCaptureController::RecordingKind::saving, {}});
    EXPECT_FALSE(controls.recordButton()->isEnabled());
    EXPECT_EQ(controls.recordButton()->text(), QStringLiteral("Saving Recording…"));
    capture.set({});
    controls.setStreaming(true);
    controls.recordButton()->click();
    controls.snapshotButton()->click();
    EXPECT_EQ(capture.starts, 1);
    EXPECT_EQ(capture.snapshots, 1);
}

TEST(PlaybackControlsTests, HistogramBarsAndTexts)
{
    // 240 wide: every bar 1 wide; age 0 ends at the right edge.
    EXPECT_EQ(CameraAudioHistogramOverlay::barRect(240, 38, 0, 0.5), QRectF(239, 19.5, 1, 18.5));
    EXPECT_EQ(CameraAudioHistogramOverlay::barRect(240, 38, 6, 0), QRectF(119, 37, 1, 1));
    EXPECT_EQ(CameraAudioHistogramOverlay::barRect(100, 38, 0, 1)->width(), 1);
    EXPECT_DOUBLE_EQ(CameraAudioHistogramOverlay::barRect(600, 38, 0, 1)->width(), 4);
    EXPECT_FALSE(CameraAudioHistogramOverlay::barRect(240, 38, 12, 1));
    EXPECT_FALSE(CameraAudioHistogramOverlay::barRect(240, 38, -0.01, 1));

    using Status = LiveAudioActivitySnapshot::Status;
    LiveAudioActivitySnapshot snapshot{Status::active, {}};
    EXPECT_EQ(CameraAudioHistogramOverlay::accessibilityValue(snapshot), QStringLiteral("Sound above background"));
    snapshot.samples.push_back({{}, -40, -50, 0.05, false});
    EXPECT_EQ(CameraAudioHistogramOverlay::accessibilityValue(snapshot), QStringLiteral("At background level"));
    snapshot.samples.back().activity = 0.06;
    EXPECT_EQ(CameraAudioHistogramOverlay::accessibilityValue(snapshot), QStringLiteral("Sound above background"));
    EXPECT_EQ(CameraAudioHistogramOverlay::headerText(Status::calibrating), QStringLiteral("Learning background…"));
    EXPECT_EQ(CameraAudioHistogramOverlay::headerText(Status::paused), QStringLiteral("Audio histogram paused"));
}

TEST(PlaybackControlsTests, PanelValues)
{
    struct ScaleCase {
        std::optional<double> scale;
        std::optional<int> maxScale;
        int limit;
        int current;
    };
    for (const auto& c : std::initializer_list<ScaleCase>{{3.6, 4, 4, 4}, {7, 4, 4, 4}, {2.5, 4, 4, 3}, {9, 4, 4, 4},
                                                          {std::nullopt, std::nullopt, 1, 1}, {2, 0, 1, 1}, {2, 1, 1, 1},
                                                          {5, 14, 10, 5}, {std::numeric_limits<double>::quiet_NaN(), 4, 4, 1}}) {
        const int limit = CameraPlaybackControlPanel::scaleLimit(c.maxScale);
        EXPECT_EQ(limit, c.limit);
        EXPECT_EQ(CameraPlaybackControlPanel::currentScale(c.scale, limit), c.current) << c.scale.value_or(-1);
    }
    EXPECT_EQ(CameraPlaybackControlPanel::volumePercent(0.125), 13);
    EXPECT_EQ(CameraPlaybackControlPanel::volumePercent(0.75), 75);
    EXPECT_EQ(CameraPlaybackControlPanel::statusPill(LiveStreamStatus::failed(QStringLiteral("x"))).text, QStringLiteral("Error"));
    EXPECT_EQ(CameraPlaybackControlPanel::statusPill(LiveStreamStatus::streaming()).text, QStringLiteral("Live"));
    EXPECT_EQ(CameraPlaybackControlPanel::statusPill(LiveStreamStatus::connecting()).text, QStringLiteral("Connecting"));
    EXPECT_EQ(CameraPTZPanelSection::percentText(1.0), QStringLiteral("100"));
    EXPECT_EQ(CameraPTZPanelSection::percentText(0.1), QStringLiteral("10"));
    EXPECT_EQ(CameraPTZPanelSection::percentText(0.05), QStringLiteral("5"));
    EXPECT_EQ(CameraPTZPanelSection::percentText(0.125), QStringLiteral("13"));
    EXPECT_EQ(CameraPTZPanelSection::percentText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("—"));
    EXPECT_EQ(CameraPTZPanelSection::percentText(std::numeric_limits<double>::infinity()), QStringLiteral("—"));
    EXPECT_EQ(PlaybackIssueButton::accessibilityLabel(LivePlaybackIssueKind::audio), QStringLiteral("Audio Issue"));
    EXPECT_EQ(CameraSnapshotPreview::placeholderSymbolSize(50), 20);
    EXPECT_EQ(CameraSnapshotPreview::placeholderSymbolSize(100), 30);
}

// A badge's description, as a screen reader reads it, is the issue's words, never the markup of
// its tooltip.
TEST(PlaybackControlsTests, ABadgeDescribesItsIssueInPlainWords)
{
    LivePlaybackIssue issue;
    issue.kind = LivePlaybackIssueKind::network;
    issue.message = QStringLiteral("127.0.0.1 refused the connection <again> & again.");
    PlaybackIssueButton badge(issue);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&badge);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Network Issue"));
    EXPECT_EQ(accessible->text(QAccessible::Description), issue.message);
    issue.message = QStringLiteral("The console closed the connection.");
    badge.setIssue(issue);
    EXPECT_EQ(accessible->text(QAccessible::Description), issue.message);
}

// A picture heading a card keeps the card's rounded top corners and meets its content squarely.
TEST(PlaybackControlsTests, ASnapshotHeadingACardRoundsItsTopCorners)
{
    CameraSnapshotPreview preview(QUuid::createUuid());
    preview.resize(200, 120);
    preview.setTopCornerRadius(22);
    QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(198, 1)), 0);
    EXPECT_GT(qAlpha(image.pixel(100, 60)), 0);
    EXPECT_GT(qAlpha(image.pixel(1, 118)), 0);
    EXPECT_GT(qAlpha(image.pixel(198, 118)), 0);
}

TEST(PlaybackControlsTests, PTZStatusLines)
{
    auto service = std::make_shared<test::RecordingPTZController>();
    struct Case {
        CameraConnectionKind kind;
        bool enable;
        std::shared_ptr<PTZController> resolved;
        std::optional<PTZError> refusal;
        bool shows;
        std::optional<QString> status;
    };
    const auto refusing = std::make_shared<test::RecordingPTZController>();
    for (const auto& c : std::initializer_list<Case>{
             {CameraConnectionKind::onvif, false, service, std::nullopt, true, QStringLiteral("Checking the camera…")},
             {CameraConnectionKind::rtsp, false, nullptr, std::nullopt, false, std::nullopt},
             {CameraConnectionKind::rtsp, true, nullptr, std::nullopt, true, QStringLiteral("This camera does not offer pan, tilt or zoom.")},
             {CameraConnectionKind::onvif, true, service, std::nullopt, true, QStringLiteral("Arrow keys pan and tilt; + and \u2212 zoom.")}}) {
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.kind = c.kind;
        CameraPTZController ptz(camera, {}, test::ptzDependencies(c.resolved));
        if (c.enable) {
            ptz.setEnabled(true);
            test::waitUntil([&] { return ptz.availability().kind != CameraPTZController::AvailabilityKind::checking; });
        } else if (c.kind == CameraConnectionKind::rtsp) {
            ptz.prepare();
        }
        EXPECT_EQ(CameraPTZPanelSection::showsSection(ptz, true), c.shows);
        EXPECT_FALSE(CameraPTZPanelSection::showsSection(ptz, false));
        EXPECT_EQ(CameraPTZPanelSection::statusText(ptz), c.status);
    }
}

// A UniFi Protect system added with its API key alone cannot move cameras: the camera window says
// so, names the system and the way to its local account, and offers no switch that cannot work.
TEST(PlaybackControlsTests, AProtectCameraWithoutItsSystemsLocalAccountSaysWhyItHasNoPTZ)
{
    const auto system = UniFiProtectSystemRecord::make(QUuid::createUuid(), QStringLiteral("Barn Console"), QStringLiteral("127.0.0.1"), 1,
                                                       {}, {}, QStringLiteral("key-1"), std::nullopt, {}, {});
    UniFiProtectCameraReference reference;
    reference.systemID = system.id;
    reference.cameraID = QStringLiteral("cam1");
    reference.cameraName = QStringLiteral("Porch");
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.kind = CameraConnectionKind::uniFiProtect;
    camera.uniFiProtect = reference;
    CameraPTZController::Dependencies dependencies;
    dependencies.uniFiSystems = [system] { return QList<UniFiProtectSystemRecord>{system}; };
    dependencies.permits = [] { return true; };
    CameraPTZController ptz(camera, {}, dependencies);
    CameraPTZPanelSection section(ptz, {});
    ptz.prepare();
    ASSERT_TRUE(test::waitUntil([&] { return ptz.availability().kind == CameraPTZController::AvailabilityKind::unavailable; }));
    EXPECT_TRUE(CameraPTZPanelSection::showsSection(ptz, true));
    const auto status = CameraPTZPanelSection::statusText(ptz);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, UniFiProtectSessionRegistry::ptzNeedsLocalAccountText(QStringLiteral("Barn Console")));
    EXPECT_TRUE(status->contains(QStringLiteral("local account"))) << status->toStdString();
    EXPECT_TRUE(status->contains(QStringLiteral("Edit beside Barn Console"))) << status->toStdString();
    // The way there names the connection tile as the camera form shows it.
    EXPECT_TRUE(status->contains(QStringLiteral("Cameras library, UniFi, Choose a UniFi camera"))) << status->toStdString();
    auto* toggle = section.findChild<QAbstractButton*>(QStringLiteral("ptzSwitch"));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isEnabled());
    UniFiProtectSessionRegistry::shared().reset();
}

// The section hides itself for a camera without PTZ and says so, so the divider setting it apart
// goes too (two dividers stood together); it comes back with the section.
TEST(PlaybackControlsTests, ThePTZSectionsDividerFollowsIt)
{
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.kind = CameraConnectionKind::rtsp;
    CameraPTZController ptz(camera, {}, test::ptzDependencies(nullptr));
    QWidget panel;
    auto* column = new QVBoxLayout(&panel);
    auto* divider = new QFrame(&panel);
    column->addWidget(divider);
    auto* section = new CameraPTZPanelSection(ptz, {}, &panel);
    column->addWidget(section);
    divider->setVisible(section->isPresent());
    QObject::connect(section, &CameraPTZPanelSection::presenceChanged, divider, &QWidget::setVisible);
    panel.show();
    EXPECT_FALSE(section->isVisible());
    EXPECT_FALSE(divider->isVisible());

    ptz.setEnabled(true);
    ASSERT_TRUE(test::waitUntil([&] { return section->isVisible(); }));
    EXPECT_TRUE(divider->isVisible());
}

// Turning PTZ on fills in the status and the speeds in the room they kept: the section keeps its
// height, so the panel standing on the picture's bottom edge keeps its switch under the pointer.
TEST(PlaybackControlsTests, ThePTZSwitchStaysWhereItWasClicked)
{
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.kind = CameraConnectionKind::onvif;
    CameraPTZController ptz(camera, {}, test::ptzDependencies(std::make_shared<test::RecordingPTZController>()));
    QWidget panel;
    auto* column = new QVBoxLayout(&panel);
    auto* section = new CameraPTZPanelSection(ptz, {}, &panel);
    column->addWidget(section);
    panel.show();
    ASSERT_TRUE(test::waitUntil([&] { return section->isVisible() && !ptz.isChecking(); }));
    auto* slider = section->findChild<QSlider*>(QStringLiteral("panSpeedSlider"));
    ASSERT_TRUE(slider);
    EXPECT_FALSE(slider->isEnabled());
    const int height = section->sizeHint().height();

    section->findChild<QAbstractButton*>(QStringLiteral("ptzSwitch"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return ptz.isEnabled() && ptz.isAvailable(); }));
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_TRUE(section->findChild<QLabel*>(QStringLiteral("ptzStatus"))->isVisible());
    EXPECT_EQ(section->sizeHint().height(), height);
}

TEST(PlaybackControlsTests, ChromeHidesAfterInactivityAndFollowsTheOwner)
{
    QWidget window;
    auto* view = new QWidget(&window);
    view->resize(400, 300);
    window.resize(400, 300);
    window.show();
    PlaybackChromeInteraction chrome(view, false);
    // Activity in the window shows the chrome and starts the timer; the release does not count.
    QTest::mousePress(view, Qt::LeftButton);
    EXPECT_TRUE(chrome.isPresented());
    EXPECT_TRUE(chrome.isHidePending());
    EXPECT_TRUE(test::waitUntil([&] { return !chrome.isPresented(); }, 10000));
    QTest::mouseRelease(view, Qt::LeftButton);
    EXPECT_FALSE(chrome.isPresented());
    // Events of another window do not count.
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_A);
    EXPECT_FALSE(chrome.isPresented());
    chrome.setPresented(true);
    EXPECT_TRUE(chrome.isHidePending());
    chrome.setPresented(false);
    EXPECT_FALSE(chrome.isHidePending());
}
