#include "OrlentisPlayback/CameraGroupPlaybackView.h"
#include "OrlentisPlayback/CameraPlaybackView.h"

#include "GroupPlaybackTestSupport.h"
#include "OrlentisPlayback/CameraMosaicTile.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"
#include "Support/ControlCrawler.h"
#include "TestCamera.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// Records what the desktop is asked to open (a saved capture, its folder) instead of opening it.
class CrawlDesktopOpens : public QObject {
    Q_OBJECT
public:
    CrawlDesktopOpens() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~CrawlDesktopOpens() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// The panel's close button ends the panel: used after everything in it.
bool closesThePanel(const QWidget& control)
{
    return control.objectName() == QLatin1String("closeButton");
}

// Picture in picture and full screen take the view away from its window; their own tests cover them.
bool leavesTheWindow(const QWidget& control)
{
    const QString name = control.accessibleName();
    return name.contains(QLatin1String("Picture in Picture")) || name.contains(QLatin1String("Full Screen"));
}

bool reached(const test::ControlCrawler::Report& report, const QString& objectName)
{
    return report.reached.join(QLatin1Char('\n')).contains(QLatin1Char('\'') + objectName + QLatin1Char('\''));
}

QString findings(const test::ControlCrawler::Report& report)
{
    return report.findings.join(QLatin1Char('\n'));
}

// Controls of the playback panel whose use changes the panel around them (rows come and go, the
// panel resizes). They once freed themselves inside their own signal (the switch inside
// `setChecked`, a slider under its own drag), so they have crawls of their own below, which name
// them in their failures; the other crawls leave them out.
const QStringList kRebuildingPanelControls = {QStringLiteral("histogramSwitch"), QStringLiteral("volumeSlider"),
                                              QStringLiteral("scaleSlider")};

bool rebuildsThePanel(const QWidget& control)
{
    return kRebuildingPanelControls.contains(control.objectName());
}

// One crawl of a playback view: everything, or only the panel's rebuilding controls (with the
// audio button that brings the volume slider).
test::ControlCrawler::Report crawlPlayback(QWidget& view, const QString& name, bool onlyRebuilding)
{
    test::ControlCrawler::Options options;
    options.skip = [onlyRebuilding](const QWidget& control) {
        if (leavesTheWindow(control))
            return true;
        if (onlyRebuilding)
            return !rebuildsThePanel(control) && control.objectName() != QLatin1String("audioButton");
        return rebuildsThePanel(control);
    };
    options.leaves = closesThePanel;
    return test::ControlCrawler(name, options).crawl(view);
}

// The camera view in a window of its own over the test camera (with audio), its panel open.
struct CameraViewWithPanel {
    CameraViewWithPanel()
    {
        camera.id = QUuid::createUuid();
        camera.name = QStringLiteral("Front Door");
        camera.endpoint = server.url();
        view = new CameraPlaybackView(camera, nullptr, nullptr, {}, &window);
        window.resize(900, 700);
        view->resize(900, 700);
        window.show();
        view->appear();
    }
    ~CameraViewWithPanel() { view->disappear(); }
    bool open()
    {
        if (server.port() == 0 || !test::waitUntil([&] { return view->session().hasReceivedVideoFrame(); }, 30000))
            return false;
        view->toggleCameraControls();
        return test::waitUntil([&] { return view->showingCameraControls(); });
    }
    // A snapshot saved from the panel: its message shows Open and Show in Folder under it.
    bool saveSnapshot()
    {
        auto* snapshot = view->findChild<QAbstractButton*>(QStringLiteral("snapshotButton"));
        if (!snapshot || !test::waitUntil([&] { return snapshot->isEnabled(); }))
            return false;
        snapshot->click();
        return test::waitUntil([&] {
            auto* open = view->findChild<QWidget*>(QStringLiteral("captureOpen"));
            return open && open->isVisible();
        }, 20000);
    }

    test::TestCamera server{{QStringLiteral("--audio"), QStringLiteral("aac")}};
    CameraRecord camera;
    QWidget window;
    CameraPlaybackView* view = nullptr;
};

class GroupPlaybackCrawlTest : public test::GroupPlaybackFixture {
protected:
    // Three tiles that may grow to three times their size, the first one selected.
    std::unique_ptr<CameraGroupPlaybackView> showSelected()
    {
        auto group = addGroup({addCamera(QStringLiteral("A")), addCamera(QStringLiteral("B")),
                               addCamera(QStringLiteral("C"))});
        group.groupScale = 3;
        test::finished(groups.upsert(group));
        auto view = std::make_unique<CameraGroupPlaybackView>(make(*groups.group(group.id)), [] {});
        view->resize(1280, 720);
        view->show();
        view->appear();
        streamAll(view->viewModel());
        view->setSelectedEntryID(group.entries[0].id);
        return view;
    }
};

} // namespace

// Every control of the camera view with its panel open; audio is switched on by the crawl itself.
TEST(PlaybackControlCrawlTests, CameraViewWithItsPanelOpen)
{
    CameraViewWithPanel shown;
    ASSERT_TRUE(shown.open());
    const auto report = crawlPlayback(*shown.view, QStringLiteral("camera view"), false);
    EXPECT_TRUE(report.findings.isEmpty()) << findings(report).toStdString();
    for (const char* name : {"audioButton", "Rotate 90°", "Flip Horizontal", "snapshotButton", "recordButton", "closeButton"})
        EXPECT_TRUE(reached(report, QString::fromUtf8(name))) << name;
}

// The message of a saved snapshot and the buttons under it, which open the file and its folder.
TEST(PlaybackControlCrawlTests, CameraViewWithASavedSnapshotsMessage)
{
    CrawlDesktopOpens desktop;
    CameraViewWithPanel shown;
    ASSERT_TRUE(shown.open());
    ASSERT_TRUE(shown.saveSnapshot());
    // Another snapshot or a recording would replace the message: the crawl above uses those.
    test::ControlCrawler::Options options;
    options.skip = [](const QWidget& control) {
        return leavesTheWindow(control) || rebuildsThePanel(control) || control.objectName() == u"snapshotButton"
               || control.objectName() == u"recordButton";
    };
    options.leaves = closesThePanel;
    const auto report = test::ControlCrawler(QStringLiteral("camera view"), options).crawl(*shown.view);
    EXPECT_TRUE(report.findings.isEmpty()) << findings(report).toStdString();
    for (const char* name : {"captureOpen", "captureShowInFolder"})
        EXPECT_TRUE(reached(report, QString::fromUtf8(name))) << name;
    EXPECT_GE(desktop.opened.size(), 2) << "the file and its folder were handed to the desktop";
}

// The volume slider follows a drag from end to end and the audio histogram switch flips both ways.
TEST(PlaybackControlCrawlTests, CameraPanelControlsThatChangeThePanel)
{
    CameraViewWithPanel shown;
    ASSERT_TRUE(shown.open());
    const auto report = crawlPlayback(*shown.view, QStringLiteral("camera view"), true);
    EXPECT_TRUE(report.findings.isEmpty()) << findings(report).toStdString();
    EXPECT_TRUE(reached(report, QStringLiteral("volumeSlider")));
    EXPECT_TRUE(reached(report, QStringLiteral("histogramSwitch")));
}

// The group's mosaic with a tile selected: its panel and the group's own controls.
TEST_F(GroupPlaybackCrawlTest, GroupViewWithASelectedTile)
{
    auto view = showSelected();
    ASSERT_TRUE(view->controlPanel());
    const auto report = crawlPlayback(*view, QStringLiteral("group view"), false);
    EXPECT_TRUE(report.findings.isEmpty()) << findings(report).toStdString();
    for (const char* name : {"groupOptionsButton", "audioButton", "Rotate 90°", "snapshotButton"})
        EXPECT_TRUE(reached(report, QString::fromUtf8(name))) << name;
}

// A tile whose camera stopped for good shows the "Camera Error" warning, which opens the alert;
// the group's saved snapshots message shows Show in Folder, and a tile's panel the Open and Show
// in Folder of its own saved snapshot.
TEST_F(GroupPlaybackCrawlTest, GroupViewWithAStoppedTileAndSavedSnapshots)
{
    CrawlDesktopOpens desktop;
    auto view = showSelected();
    ASSERT_TRUE(view->controlPanel());
    ASSERT_GE(captures.size(), 3u);
    captures[0]->statusMessage = QStringLiteral("Snapshot saved to Pictures/Orlentis.");
    captures[0]->file = QStringLiteral("/tmp/Orlentis/Snapshot.jpg");
    Q_EMIT captures[0]->changed();
    harness.sessions[1]->yield(LiveStreamStatus::failed(QStringLiteral("Authentication failed.")));
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto* tile : view->findChildren<CameraMosaicTile*>()) {
            if (tile->warningButton() && tile->warningButton()->isVisible())
                return true;
        }
        return false;
    }));
    [](CameraGroupPlaybackViewModel& model) -> QCoro::Task<> { co_await model.saveAllSnapshots(); }(view->viewModel());
    ASSERT_TRUE(test::waitUntil([&] { return view->showCapturesButton()->isVisible(); }));

    const auto report = crawlPlayback(*view, QStringLiteral("group view"), false);
    EXPECT_TRUE(report.findings.isEmpty()) << findings(report).toStdString();
    // The warning's accessible name is "Camera Error".
    for (const char* name : {"tileErrorButton", "showCapturesButton", "captureOpen", "captureShowInFolder"})
        EXPECT_TRUE(reached(report, QString::fromUtf8(name))) << name << "\n" << report.reached.join(u'\n').toStdString();
    EXPECT_GE(desktop.opened.size(), 3);
}

// The tile's Scale slider reaches the group's largest scale and comes back; volume and histogram too.
TEST_F(GroupPlaybackCrawlTest, TilePanelControlsThatChangeThePanel)
{
    auto view = showSelected();
    ASSERT_TRUE(view->controlPanel());
    const auto report = crawlPlayback(*view, QStringLiteral("group view"), true);
    EXPECT_TRUE(report.findings.isEmpty()) << findings(report).toStdString();
    EXPECT_TRUE(reached(report, QStringLiteral("scaleSlider")));
    EXPECT_TRUE(reached(report, QStringLiteral("histogramSwitch")));
}

#include "PlaybackControlCrawlTests.moc"
