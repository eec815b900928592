#include "OrlentisPlayback/CameraPlaybackView.h"
#include "Support/HeldPort.h"

#include "CameraPlayback/LiveVideoSurface.h"
#include "OrlentisPlayback/CameraImageZoomModifier.h"
#include "OrlentisPlayback/CameraPictureInPictureCoordinator.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/PlaybackIssueButton.h"
#include "CameraPlayback/LivePlaybackTestDoubles.h"
#include "OrlentisPlayback/CameraPTZController.h"
#include "PlaybackTestFakes.h"
#include "SliderDrag.h"
#include "TestCamera.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 120 && qRed(pixel) < 80 && qGreen(pixel) < 80;
}

bool isGrey(QRgb pixel)
{
    return qGray(pixel) > 120 && std::abs(qRed(pixel) - qBlue(pixel)) < 40 && std::abs(qGreen(pixel) - qBlue(pixel)) < 40;
}

bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16;
}

CameraRecord cameraAt(const QString& endpoint, const QString& name = QStringLiteral("Front Door"))
{
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = name;
    camera.endpoint = endpoint;
    return camera;
}

// Whether `matches` holds for the pixel at `at` of the widget's grab, within the wait.
bool paints(QWidget& widget, QPoint at, bool (*matches)(QRgb), int timeoutMs = 30000)
{
    return test::waitUntil([&] { return matches(widget.grab().toImage().pixel(at)); }, timeoutMs);
}

// The view in a window of its own, shown and entered as a playback window does.
struct ShownView {
    explicit ShownView(const CameraRecord& camera, QSize size = {800, 600})
        : view(new CameraPlaybackView(camera, nullptr, nullptr, {}, &window))
    {
        window.resize(size);
        view->resize(size);
        window.show();
        view->appear();
    }
    ~ShownView() { view->disappear(); }

    QWidget window;
    CameraPlaybackView* view;
};

} // namespace

TEST(CameraPlaybackViewTests, VideoRectangleAndIssueButtonPlacement)
{
    struct Case {
        QSizeF size;
        double aspect;
        QRectF rect;
        QPointF button;
    };
    const Case cases[] = {
        {{1000, 500}, 16.0 / 9.0, {55.5556, 0, 888.889, 500}, {915.4, 29}},
        {{800, 600}, 16.0 / 9.0, {0, 75, 800, 450}, {771, 104}},
        {{40, 500}, 16.0 / 9.0, {0, 238.75, 40, 22.5}, {29, 232.25}},
        {{0, 500}, 16.0 / 9.0, {0, 0, 0, 500}, {29, 29}},
        {{1000, 500}, std::nan(""), {0, 0, 1000, 500}, {971, 29}},
        {{1000, 500}, -1, {0, 0, 1000, 500}, {971, 29}},
    };
    for (const auto& c : cases) {
        const QRectF rect = CameraPlaybackView::videoRect(c.size, c.aspect);
        EXPECT_NEAR(rect.x(), c.rect.x(), 0.05) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(rect.y(), c.rect.y(), 0.05);
        EXPECT_NEAR(rect.width(), c.rect.width(), 0.05);
        EXPECT_NEAR(rect.height(), c.rect.height(), 0.05);
        const QPointF button = CameraPlaybackView::issueButtonCentre(rect);
        EXPECT_NEAR(button.x(), c.button.x(), 0.05) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(button.y(), c.button.y(), 0.05);
    }
}

TEST(CameraPlaybackViewTests, IssueAlertTexts)
{
    EXPECT_EQ(CameraPlaybackView::issueAlertTitle(std::nullopt), QStringLiteral("Playback Issue"));
    EXPECT_EQ(CameraPlaybackView::issueAlertMessage(std::nullopt), QStringLiteral("No active playback issue."));
    const std::pair<LivePlaybackIssueKind, const char*> titles[] = {
        {LivePlaybackIssueKind::network, "Network Issue"}, {LivePlaybackIssueKind::camera, "Camera Issue"},
        {LivePlaybackIssueKind::decoder, "Decoder Issue"}, {LivePlaybackIssueKind::display, "Display Issue"},
        {LivePlaybackIssueKind::audio, "Audio Issue"},
    };
    for (const auto& [kind, title] : titles) {
        LivePlaybackIssue issue;
        issue.kind = kind;
        issue.message = QStringLiteral("<b>A&B</b>");
        EXPECT_EQ(CameraPlaybackView::issueAlertTitle(issue), QString::fromLatin1(title));
    }
}

// The 640×360 colour bars in an 800×600 view: black bands above and below the 800×450 picture,
// the grey bar at its top left and the blue one at its top right.
TEST(CameraPlaybackViewTests, PaintsInsideTheLetterboxAndTellsAClickFromADoubleClick)
{
    test::TestCamera server;
    ASSERT_NE(server.port(), 0);
    ShownView shown(cameraAt(server.url()));
    CameraPlaybackView& view = *shown.view;
    EXPECT_TRUE(view.showingPlaybackChrome());
    EXPECT_FALSE(view.showingCameraControls());
    EXPECT_FALSE(view.isFullScreen());
    EXPECT_EQ(view.imageTransform(), CameraImageTransform::identity());
    EXPECT_EQ(view.videoArea()->accessibleName(), QStringLiteral("Front Door video"));

    const QRectF video = CameraPlaybackView::videoRect(view.size(), 16.0 / 9.0);
    EXPECT_TRUE(paints(view, (video.topLeft() + QPointF(30, 30)).toPoint(), isGrey));
    EXPECT_TRUE(paints(view, (video.topRight() + QPointF(-30, 30)).toPoint(), isBlue));
    EXPECT_TRUE(isBlack(view.grab().toImage().pixel(QPoint(400, int(video.top()) - 20))));
    EXPECT_TRUE(isBlack(view.grab().toImage().pixel(QPoint(400, int(video.bottom()) + 20))));
    EXPECT_FALSE(view.connectingIndicator()->isVisible()) << "streaming";

    // A single click waits out the double-click interval, then shows the panel and the chrome.
    EXPECT_EQ(view.videoArea()->accessibleDescription(), QStringLiteral("Shows the camera controls"));
    QTest::mouseClick(view.videoArea(), Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_FALSE(view.showingCameraControls());
    EXPECT_TRUE(test::waitUntil([&] { return view.showingCameraControls(); }));
    EXPECT_EQ(view.videoArea()->accessibleDescription(), QStringLiteral("Hides the camera controls"));
    EXPECT_TRUE(view.controlPanel()->isVisible());
    EXPECT_LE(view.controlPanel()->width(), CameraPlaybackControlPanel::kMaximumWidth);
    EXPECT_EQ(view.controlPanel()->geometry().bottom(), view.height() - 18 - 1);

    // A double click goes full screen and never runs the click's action.
    QTest::mouseDClick(view.videoArea(), Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_TRUE(view.isFullScreen());
    EXPECT_FALSE(view.showingCameraControls());
    EXPECT_FALSE(view.showingPlaybackChrome());
    QTest::qWait(QApplication::doubleClickInterval() * 2);
    EXPECT_FALSE(view.showingCameraControls()) << "no late single-click action";
    EXPECT_TRUE(view.isFullScreen());

    QTest::mouseDClick(view.videoArea(), Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_FALSE(view.isFullScreen());
    EXPECT_TRUE(view.showingPlaybackChrome());
    EXPECT_FALSE(view.showingCameraControls());
}

// The panel's controls survive their own use with accessibility active and stay under the
// pointer: the histogram switch toggles twice in place, audio on shows the volume in the room kept
// for it (the panel neither widens nor cuts anything), and the volume slider follows a drag from
// 100 % to 0 % and back.
TEST(CameraPlaybackViewTests, TheKeyboardOpensThePanelReachesItsControlsAndZoomsThePicture)
{
    test::TestCamera server({QStringLiteral("--audio"), QStringLiteral("aac")});
    ASSERT_NE(server.port(), 0);
    ShownView shown(cameraAt(server.url()), {1000, 700});
    CameraPlaybackView& view = *shown.view;
    ASSERT_TRUE(test::waitUntil([&] { return view.session().hasReceivedVideoFrame(); }, 30000));
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));

    // Tab finds the picture, and Space opens its controls as a click does.
    QWidget* area = view.findChild<QWidget*>(QStringLiteral("videoArea"));
    ASSERT_TRUE(area);
    for (int step = 0; step < 10 && QApplication::focusWidget() != area; ++step)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &shown.window, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), area);
    QTest::keyClick(area, Qt::Key_Space);
    ASSERT_TRUE(view.controlPanel() && view.controlPanel()->isVisible());

    QStringList reached;
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QWidget* focus = QApplication::focusWidget(); focus && !reached.contains(focus->objectName()))
            reached.append(focus->objectName());
    }
    for (const char* name : {"snapshotButton", "recordButton", "audioButton"})
        EXPECT_TRUE(reached.contains(QLatin1String(name))) << name << " in " << reached.join(u", ").toStdString();

    // The panel names the zoom keys; back on the picture, they zoom it.
    auto* zoomHelp = view.controlPanel()->findChild<QLabel*>(QStringLiteral("zoomHelp"));
    ASSERT_TRUE(zoomHelp && zoomHelp->isVisible());
    for (const char* key : {"Ctrl++", "Ctrl+-", "Ctrl+0"})
        EXPECT_TRUE(zoomHelp->text().contains(QLatin1String(key))) << zoomHelp->text().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(QApplication::focusWidget(), area);
    QTest::keyClick(area, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NEAR(view.imageTransform().scale, CameraImageZoomModifier::kWheelStep, 1e-9);
    QTest::keyClick(area, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view.imageTransform(), CameraImageTransform::identity());
}

// The colour bars' grey at the picture's left edge: the ring, in the accent, makes it not grey.
TEST(CameraPlaybackViewTests, ThePictureShowsItsFocusRingForTheKeyboardAndNotAfterAClick)
{
    test::TestCamera server;
    ASSERT_NE(server.port(), 0);
    ShownView shown(cameraAt(server.url()));
    CameraPlaybackView& view = *shown.view;
    ASSERT_TRUE(test::waitUntil([&] { return view.session().hasReceivedVideoFrame(); }, 30000));
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    const QPoint edge(2, 300);
    const auto ringed = [](QRgb pixel) { return !isGrey(pixel); };
    ASSERT_TRUE(paints(view, edge, isGrey));

    // Tab onto the picture (from another control: the window may have given it the focus at once).
    QWidget* area = view.videoArea();
    const auto tab = [&] {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &shown.window, Qt::Key_Tab);
    };
    tab();
    for (int step = 0; step < 10 && QApplication::focusWidget() != area; ++step)
        tab();
    ASSERT_EQ(QApplication::focusWidget(), area);
    EXPECT_TRUE(paints(view, edge, ringed)) << "no ring after Tab";

    // A click opens the panel and keeps the focus where it was, but the ring is for the keyboard.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_TRUE(test::waitUntil([&] { return view.showingCameraControls(); }));
    ASSERT_EQ(QApplication::focusWidget(), area);
    EXPECT_TRUE(paints(view, edge, isGrey)) << "the ring stayed after a click";

    // Back to the picture from the panel with Shift+Tab, and on again.
    QTest::keyClick(area, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), area);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), area);
    EXPECT_TRUE(paints(view, edge, ringed)) << "no ring after Shift+Tab";
    QTest::keyClick(area, Qt::Key_Tab);
    EXPECT_TRUE(paints(view, edge, isGrey)) << "the ring stayed when the focus left";
}

// Large type in a small window: the open panel is as tall as the picture and would lie over the pad.
TEST(CameraPlaybackViewTests, TheOpenPanelLeavesThePTZPadInReach)
{
    test::PlaybackHarness harness;
    CameraRecord camera = cameraAt(QStringLiteral("rtsp://127.0.0.1:9/ptz"));
    camera.kind = CameraConnectionKind::onvif;
    CameraPlaybackSessionModel::Environment environment;
    environment.playback = harness.dependencies();
    environment.ptz = test::ptzDependencies(std::make_shared<test::RecordingPTZController>());
    environment.makeCapture = [](const CameraRecord&) { return std::make_shared<test::FakeCameraCapture>(); };
    environment.permits = [](ManagedFeature) { return true; };
    QWidget window;
    auto* view = new CameraPlaybackView(
        std::make_unique<CameraPlaybackSessionModel>(camera.id, camera, std::nullopt, 16.0 / 9.0, environment), nullptr, {},
        &window);
    window.resize(624, 290);
    view->resize(624, 290);
    window.show();
    view->appear();
    CameraPTZController& ptz = view->session().ptz();
    ASSERT_TRUE(test::waitUntil([&] { return !ptz.isChecking() && ptz.isAvailable(); }));
    ptz.setEnabled(true);
    QWidget* pad = view->findChild<QWidget*>(QStringLiteral("ptzControlPad"));
    ASSERT_TRUE(pad);
    ASSERT_TRUE(test::waitUntil([&] { return pad->isVisible(); }));

    view->toggleCameraControls();
    ASSERT_TRUE(view->controlPanel() && view->controlPanel()->isVisible());
    const QRect padRect(pad->mapTo(view, QPoint()), pad->size());
    EXPECT_FALSE(view->controlPanel()->geometry().intersects(padRect));
    EXPECT_GE(view->controlPanel()->width(), 300) << "the panel keeps a usable width";
    view->disappear();
}

TEST(CameraPlaybackViewTests, ThePanelsControlsSurviveTheirOwnUse)
{
    // With sound: a stream without it offers no audio switch.
    test::TestCamera server({QStringLiteral("--audio"), QStringLiteral("aac")});
    ASSERT_NE(server.port(), 0);
    QAccessible::setActive(true);
    ShownView shown(cameraAt(server.url(), QStringLiteral("Front Door Camera With A Long Name")), {1000, 700});
    CameraPlaybackView& view = *shown.view;
    auto& playback = view.session().playback();
    view.toggleCameraControls();
    QPointer<CameraPlaybackControlPanel> panel = view.controlPanel();
    ASSERT_TRUE(panel && panel->isVisible());

    QPointer<QAbstractButton> histogram = panel->findChild<QAbstractButton*>(QStringLiteral("histogramSwitch"));
    ASSERT_TRUE(histogram);
    const bool initially = playback.audioHistogramEnabled();
    const QPoint histogramAt = histogram->mapTo(&view, QPoint());
    for (int toggle = 1; toggle <= 2; ++toggle) {
        QTest::mouseClick(histogram, Qt::LeftButton);
        QTest::qWait(20);
        ASSERT_TRUE(histogram) << "the switch was deleted by its own toggle";
        EXPECT_EQ(playback.audioHistogramEnabled(), toggle == 1 ? !initially : initially);
        EXPECT_EQ(histogram->isChecked(), playback.audioHistogramEnabled());
        EXPECT_EQ(histogram->mapTo(&view, QPoint()), histogramAt) << "the switch moved under the pointer";
    }
    EXPECT_EQ(view.controlPanel(), panel.data());

    // Audio on: the volume row shows in its kept place; the audio button stays where it was.
    const int width = panel->width();
    QPointer<QAbstractButton> audio = panel->findChild<QAbstractButton*>(QStringLiteral("audioButton"));
    ASSERT_TRUE(audio);
    const QPoint audioAt = audio->mapTo(&view, QPoint());
    QTest::mouseClick(audio, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(playback.audioPlaybackEnabled());
    QPointer<QSlider> volume = panel->findChild<QSlider*>(QStringLiteral("volumeSlider"));
    ASSERT_TRUE(volume && volume->isVisible());
    EXPECT_EQ(panel->width(), width);
    EXPECT_EQ(audio->mapTo(&view, QPoint()), audioAt) << "the audio button moved under the pointer";
    EXPECT_EQ(panel->width(), std::min(panel->sizeHint().width(), CameraPlaybackControlPanel::kMaximumWidth));
    const QStringList edges{QStringLiteral("closeButton"), QStringLiteral("resetOrientation"), QStringLiteral("histogramSwitch")};
    for (const QString& name : edges) {
        auto* control = panel->findChild<QWidget*>(name);
        ASSERT_TRUE(control) << name.toStdString();
        const QRect inPanel(control->mapTo(panel, QPoint()), control->size());
        EXPECT_TRUE(panel->rect().contains(inPanel)) << name.toStdString() << " is cut off";
    }

    EXPECT_EQ(volume->value(), 100);
    ASSERT_TRUE(test::dragSliderHandle(volume, -volume->width() * 2)) << "the slider was replaced mid-drag";
    EXPECT_EQ(volume->value(), 0);
    EXPECT_DOUBLE_EQ(playback.audioVolume(), 0);
    ASSERT_TRUE(test::dragSliderHandle(volume, volume->width() * 2));
    EXPECT_EQ(volume->value(), 100);
    EXPECT_DOUBLE_EQ(playback.audioVolume(), 1);
    EXPECT_EQ(view.controlPanel(), panel.data());

    // The capture message appears without moving the capture buttons under the pointer.
    ASSERT_TRUE(test::waitUntil([&] { return view.session().hasReceivedVideoFrame(); }, 30000));
    auto* snapshot = panel->findChild<QPushButton*>(QStringLiteral("snapshotButton"));
    auto* record = panel->findChild<QPushButton*>(QStringLiteral("recordButton"));
    ASSERT_TRUE(snapshot && record);
    ASSERT_TRUE(test::waitUntil([&] { return snapshot->isEnabled(); }));
    const QPoint before = record->mapTo(&view, QPoint());
    QTest::mouseClick(snapshot, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view.session().capture().message().has_value(); }, 15000));
    QTest::qWait(50);
    EXPECT_TRUE(panel->findChild<QLabel*>(QStringLiteral("captureMessage"))->isVisible());
    EXPECT_EQ(record->mapTo(&view, QPoint()), before);
    QAccessible::setActive(false);
}

// The camera server goes: the issue button reports a network issue; it comes back on the same
// port: the view streams again.
TEST(CameraPlaybackViewTests, ReportsANetworkIssueAndStreamsAgainWhenTheCameraReturns)
{
    // Held across the restart: no other test of a parallel run can take the port meanwhile.
    const test::HeldPort held;
    ASSERT_TRUE(held.isHeld());
    const auto port = held.port();
    auto server = std::make_unique<test::TestCamera>(
        QStringList{QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--port"), QString::number(port)});
    ASSERT_EQ(server->port(), port);
    ShownView shown(cameraAt(server->url()));
    CameraPlaybackView& view = *shown.view;
    CameraPlaybackSessionModel& session = view.session();
    ASSERT_TRUE(test::waitUntil([&] { return session.hasReceivedVideoFrame(); }, 30000));

    server.reset();
    ASSERT_TRUE(test::waitUntil([&] { return view.issueButton()->isVisible(); }, 30000));
    ASSERT_TRUE(session.currentIssue());
    EXPECT_EQ(session.currentIssue()->kind, LivePlaybackIssueKind::network);
    QTest::mouseClick(view.issueButton(), Qt::LeftButton);
    EXPECT_TRUE(view.showingIssueDetails());
    ASSERT_TRUE(view.issueAlert());
    EXPECT_EQ(view.issueAlert()->windowTitle(), QStringLiteral("Network Issue"));
    EXPECT_EQ(view.issueAlert()->informativeText(), session.currentIssue()->userVisibleMessage());
    view.issueAlert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(view.showingIssueDetails());

    server = std::make_unique<test::TestCamera>(
        QStringList{QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--port"), QString::number(port)});
    ASSERT_EQ(server->port(), port);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return session.status().kind == LiveStreamStatus::Kind::streaming && session.hasReceivedVideoFrame()
                && !session.currentIssue();
        },
        90000));
    EXPECT_FALSE(view.issueButton()->isVisible());
}

// Picture in picture shows the same bars and gives the picture back when it closes.
TEST(CameraPlaybackViewTests, PictureInPictureShowsTheSamePictureAndGivesItBack)
{
    test::TestCamera server;
    ASSERT_NE(server.port(), 0);
    ShownView shown(cameraAt(server.url()));
    CameraPlaybackView& view = *shown.view;
    ASSERT_TRUE(test::waitUntil([&] { return view.session().hasReceivedVideoFrame(); }, 30000));
    auto& pip = view.pictureInPicture();
    EXPECT_TRUE(view.pictureInPictureButton()->isEnabled());

    QTest::mouseClick(view.pictureInPictureButton(), Qt::LeftButton);
    ASSERT_TRUE(pip.window());
    EXPECT_TRUE(pip.isStarting());
    EXPECT_TRUE(pip.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_TRUE(test::waitUntil([&] { return pip.isActive(); }, 30000)) << "the first painted picture completes the start";
    EXPECT_FALSE(pip.isStarting());
    QWidget& window = *pip.window();
    EXPECT_TRUE(paints(window, {30, 30}, isGrey));
    EXPECT_TRUE(paints(window, {window.width() - 30, 30}, isBlue));

    auto slot = view.surface().displayView().mediaRenderer()->videoSink().latestFrame();
    const auto takenAt = slot->sequence();
    QTest::qWait(500);
    EXPECT_LE(slot->sequence(), takenAt + 1) << "the view's surface gets no pictures while they go to the window";

    pip.window()->close();
    ASSERT_TRUE(test::waitUntil([&] { return !pip.window() && !pip.isActive(); }));
    EXPECT_TRUE(test::waitUntil([&] { return slot->sequence() > takenAt + 3; }, 10000)) << "the picture came back";
    const QRectF video = CameraPlaybackView::videoRect(view.size(), 16.0 / 9.0);
    EXPECT_TRUE(paints(view, (video.topRight() + QPointF(-30, 30)).toPoint(), isBlue));
}

// Sound on, or an attached camera: a start is refused; a start that paints nothing is given up
// after 2 s.
TEST(CameraPlaybackViewTests, PictureInPictureIsRefusedWithSoundAndAbandonedWithoutAPicture)
{
    ShownView shown(cameraAt(QStringLiteral("rtsp://127.0.0.1:9/none")));
    CameraPlaybackView& view = *shown.view;
    auto& pip = view.pictureInPicture();
    EXPECT_TRUE(pip.automaticStartEnabled());

    view.session().playback().setAudioPlaybackEnabled(true);
    ASSERT_TRUE(test::waitUntil([&] { return view.session().audioPlaybackEnabled(); }));
    EXPECT_FALSE(pip.automaticStartEnabled());
    EXPECT_FALSE(view.pictureInPictureButton()->isEnabled());
    pip.start();
    EXPECT_TRUE(test::waitUntil([&] { return !pip.window() && !pip.isStarting(); }));
    EXPECT_FALSE(pip.isActive());

    view.session().playback().setAudioPlaybackEnabled(false);
    ASSERT_TRUE(test::waitUntil([&] { return !view.session().audioPlaybackEnabled(); }));
    EXPECT_TRUE(pip.automaticStartEnabled());
    view.togglePictureInPicture();
    ASSERT_TRUE(pip.window());
    EXPECT_TRUE(pip.isStarting());
    EXPECT_TRUE(test::waitUntil([&] { return !pip.window(); }, 10000)) << "no picture within 2 s: given up";
    EXPECT_FALSE(pip.isStarting());
    EXPECT_FALSE(pip.isActive());

    CameraRecord attached = cameraAt(QStringLiteral("attached-camera"));
    attached.kind = CameraConnectionKind::attached;
    ShownView local(attached);
    EXPECT_FALSE(local.view->pictureInPicture().automaticStartEnabled());
    EXPECT_FALSE(local.view->pictureInPictureButton()->isEnabled());
}

// A stream that brings no sound offers no switch for it, and a switch left on holds nothing back:
// picture in picture stays available. A stream with sound keeps both rules as they were.
TEST(CameraPlaybackViewTests, AStreamWithoutSoundOffersNoAudioAndKeepsPictureInPicture)
{
    for (const bool withSound : {false, true}) {
        SCOPED_TRACE(withSound ? "with sound" : "without sound");
        test::TestCamera server({QStringLiteral("--audio"), withSound ? QStringLiteral("aac") : QStringLiteral("none")});
        ASSERT_NE(server.port(), 0);
        ShownView shown(cameraAt(server.url()), {1000, 700});
        CameraPlaybackView& view = *shown.view;
        auto& playback = view.session().playback();
        view.toggleCameraControls();
        auto* audio = view.controlPanel()->findChild<QAbstractButton*>(QStringLiteral("audioButton"));
        ASSERT_TRUE(audio);
        ASSERT_TRUE(test::waitUntil([&] { return view.session().hasReceivedVideoFrame(); }, 30000));
        ASSERT_TRUE(test::waitUntil([&] { return audio->isEnabled() == withSound; }, 10000));
        EXPECT_EQ(audio->accessibleName(), withSound ? QStringLiteral("Enable Audio") : QStringLiteral("This stream has no sound"));

        playback.setAudioPlaybackEnabled(true);
        ASSERT_TRUE(test::waitUntil([&] { return view.session().audioPlaybackEnabled(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(view.pictureInPictureButton()->isEnabled(), !withSound);
        EXPECT_EQ(view.pictureInPicture().automaticStartEnabled(), !withSound);
        auto* volume = view.controlPanel()->findChild<QSlider*>(QStringLiteral("volumeSlider"));
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->isVisible(), withSound);
        playback.setAudioPlaybackEnabled(false);
    }
}

// A camera that does not answer says so in the middle of the picture; opening the camera
// controls moves the sentence above the panel where the window leaves room, and closing them
// puts it back in the middle.
TEST(CameraPlaybackViewTests, TheConnectingMessageMakesRoomForTheOpenPanel)
{
    const test::HeldPort held;
    ASSERT_TRUE(held.isHeld());
    const quint16 closed = held.port();
    for (const QSize size : {QSize(800, 600), QSize(1100, 610), QSize(1200, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        ShownView shown(cameraAt(QStringLiteral("rtsp://127.0.0.1:%1/stream").arg(closed)), size);
        CameraPlaybackView& view = *shown.view;
        QWidget* connecting = view.connectingIndicator();
        ASSERT_TRUE(test::waitUntil([&] { return connecting->isVisible(); }, 30000));
        const auto message = [&] { return QRect(connecting->mapTo(&view, QPoint()), connecting->size()); };
        const QRectF video = CameraPlaybackView::videoRect(view.size(), 16.0 / 9.0);
        EXPECT_NEAR(message().center().y(), video.center().y(), 1.0);

        view.toggleCameraControls();
        ASSERT_TRUE(view.controlPanel()->isVisible());
        const QRect panel = view.controlPanel()->geometry();
        EXPECT_FALSE(message().intersects(panel)) << "the panel covers the message";
        EXPECT_GE(message().top(), int(video.top())) << "the message left the picture";

        view.toggleCameraControls();
        ASSERT_FALSE(view.controlPanel()->isVisible());
        EXPECT_NEAR(message().center().y(), video.center().y(), 1.0);
    }
}

// A playback that cannot start shows the error card; its Close closes the window.
TEST(CameraPlaybackViewTests, TheErrorCardClosesTheWindow)
{
    CameraRecord attached = cameraAt(QStringLiteral("attached-camera"));
    attached.kind = CameraConnectionKind::attached;
    ShownView shown(attached);
    CameraPlaybackView& view = *shown.view;
    ASSERT_TRUE(test::waitUntil([&] { return view.errorCard()->isVisible(); }));
    auto* message = view.errorCard()->findChild<QLabel*>(QStringLiteral("playbackErrorMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), *view.session().errorMessage());
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_FALSE(view.connectingIndicator()->isVisible());
    auto* close = view.errorCard()->findChild<QPushButton*>(QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    close->click();
    EXPECT_FALSE(shown.window.isVisible());
}

// Controls that change their words or turn off when pressed: the focus stays on the one pressed,
// so the next Space neither starts a recording nor sends the camera home. Escape puts the panel
// away and gives the picture the focus, with its ring.
TEST(CameraPlaybackViewTests, ThePressedControlKeepsTheFocusWhateverItBecomes)
{
    test::PlaybackHarness harness;
    CameraRecord camera = cameraAt(QStringLiteral("rtsp://127.0.0.1:9/ptz"));
    camera.kind = CameraConnectionKind::onvif;
    auto ptzCamera = std::make_shared<test::RecordingPTZController>();
    auto capture = std::make_shared<test::FakeCameraCapture>();
    CameraPlaybackSessionModel::Environment environment;
    environment.playback = harness.dependencies();
    environment.ptz = test::ptzDependencies(ptzCamera);
    environment.makeCapture = [capture](const CameraRecord&) { return capture; };
    environment.permits = [](ManagedFeature) { return true; };
    QWidget window;
    auto* view = new CameraPlaybackView(
        std::make_unique<CameraPlaybackSessionModel>(camera.id, camera, std::nullopt, 16.0 / 9.0, environment), nullptr, {},
        &window);
    window.resize(1000, 700);
    view->resize(1000, 700);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->appear();
    ASSERT_TRUE(test::waitUntil([&] { return !harness.sessions.empty(); }));
    harness.sessions.back()->yield(LiveStreamStatus::streaming());
    CameraPTZController& ptz = view->session().ptz();
    ASSERT_TRUE(test::waitUntil([&] { return !ptz.isChecking() && ptz.isAvailable(); }));
    ptz.setEnabled(true);
    QWidget* pad = view->findChild<QWidget*>(QStringLiteral("ptzControlPad"));
    ASSERT_TRUE(pad);
    ASSERT_TRUE(test::waitUntil([&] { return pad->isVisible(); }));

    QWidget* area = view->videoArea();
    area->setFocus(Qt::TabFocusReason);
    QTest::keyClick(area, Qt::Key_Space);
    ASSERT_TRUE(view->showingCameraControls());
    CameraPlaybackControlPanel* panel = view->controlPanel();
    auto* snapshot = panel->findChild<QPushButton*>(QStringLiteral("snapshotButton"));
    auto* record = panel->findChild<QPushButton*>(QStringLiteral("recordButton"));
    auto* reset = panel->findChild<QPushButton*>(QStringLiteral("resetOrientation"));
    ASSERT_TRUE(snapshot && record && reset);
    ASSERT_TRUE(test::waitUntil([&] { return snapshot->isEnabled(); }));
    const auto space = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); };
    const auto focusedName = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("(none)");
    };

    // Save Snapshot says "Saving Snapshot…" and is off while it saves; a second Space does nothing.
    snapshot->setFocus(Qt::TabFocusReason);
    space();
    EXPECT_EQ(capture->snapshots, 1);
    capture->inProgress = true;
    capture->set(capture->state);
    QTest::qWait(50);
    EXPECT_EQ(snapshot->text(), QStringLiteral("Saving Snapshot…"));
    EXPECT_EQ(focusedName(), "snapshotButton") << "while the snapshot saves";
    space();
    EXPECT_EQ(capture->snapshots, 1) << "a press while it saves";
    EXPECT_EQ(capture->starts, 0);
    capture->inProgress = false;
    capture->set(capture->state);
    EXPECT_EQ(focusedName(), "snapshotButton");
    EXPECT_TRUE(snapshot->isEnabled());

    // Start, Stop, Saving and Start again, all on the button pressed.
    record->setFocus(Qt::TabFocusReason);
    space();
    EXPECT_EQ(capture->starts, 1);
    capture->set({CameraCaptureController::RecordingKind::recording, std::chrono::steady_clock::now()});
    space();
    EXPECT_EQ(capture->stopReasons.size(), 1u);
    capture->set({CameraCaptureController::RecordingKind::saving, {}});
    QTest::qWait(50);
    EXPECT_EQ(focusedName(), "recordButton") << "while the recording saves";
    space();
    EXPECT_EQ(ptzCamera->homes, 0) << "a Space meant for the recording sent the camera home";
    EXPECT_EQ(capture->starts, 1);
    capture->set({});
    QTest::qWait(50);
    EXPECT_EQ(focusedName(), "recordButton");
    EXPECT_EQ(record->text(), QStringLiteral("Start Recording"));
    space();
    EXPECT_EQ(capture->starts, 2);

    // Reset turns itself off; once the focus moves on, it is off for real.
    QToolButton* rotate = nullptr;
    for (auto* button : panel->findChildren<QToolButton*>())
        if (button->accessibleName() == u"Rotate 90°")
            rotate = button;
    ASSERT_TRUE(rotate);
    rotate->click();
    ASSERT_TRUE(test::waitUntil([&] { return reset->isEnabled(); }));
    reset->setFocus(Qt::TabFocusReason);
    space();
    ASSERT_TRUE(test::waitUntil([&] { return view->session().orientation() == CameraOrientation::identity(); }));
    QTest::qWait(50);
    EXPECT_EQ(focusedName(), "resetOrientation");
    QTest::keyClick(reset, Qt::Key_Tab);
    EXPECT_NE(focusedName(), "resetOrientation");
    EXPECT_FALSE(reset->isEnabled());

    // Escape, from any control of the panel.
    record->setFocus(Qt::TabFocusReason);
    QTest::keyClick(record, Qt::Key_Escape);
    EXPECT_FALSE(view->showingCameraControls());
    EXPECT_EQ(QApplication::focusWidget(), area);
    auto* ring = area->findChild<QWidget*>(QStringLiteral("pictureFocusRing"));
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible()) << "the picture shows it has the focus";

    // And from the controls over the picture: the focus on the picture, where the next Space
    // opens the panel again and sends the camera nowhere.
    for (const QString& name : {QStringLiteral("Home Position"), QStringLiteral("Presets"), QStringLiteral("Picture in Picture")}) {
        SCOPED_TRACE(name.toStdString());
        QAbstractButton* control = nullptr;
        for (auto* button : view->findChildren<QAbstractButton*>())
            if (button->accessibleName() == name && button->isVisible())
                control = button;
        ASSERT_TRUE(control);
        for (const bool panelOpen : {true, false}) {
            if (panelOpen != view->showingCameraControls())
                QTest::keyClick(area, Qt::Key_Space);
            ASSERT_EQ(view->showingCameraControls(), panelOpen);
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Escape);
            EXPECT_FALSE(view->showingCameraControls());
            EXPECT_EQ(focusedName(), "videoArea") << (panelOpen ? "with the panel open" : "with the panel closed");
            EXPECT_TRUE(ring->isVisible()) << "the picture shows it has the focus";
            space();
            EXPECT_EQ(ptzCamera->homes, 0) << "the Space after Escape sent the camera home";
            EXPECT_TRUE(view->showingCameraControls()) << "the Space after Escape did not open the panel";
        }
    }
    view->disappear();
}
