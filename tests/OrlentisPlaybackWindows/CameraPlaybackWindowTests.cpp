#include "OrlentisPlaybackWindows/CameraPlaybackWindow.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/ForegroundPlaybackCounter.h"
#include "OrlentisPlayback/ManagedPlaybackControl.h"
#include "OrlentisPlayback/TestCamera.h"
#include "OrlentisPlaybackWindows/PlaybackWindowContent.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

class CameraPlaybackWindowTest : public test::CatalogFixture {
protected:
    CameraRecord addCamera(const QString& endpoint, const QString& name = QStringLiteral("Lobby"))
    {
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.name = name;
        camera.endpoint = endpoint;
        test::finished(catalog.upsert(camera));
        return camera;
    }
    // Opened as the scenes open one: made, shown, closed by the test or the window itself.
    QPointer<CameraPlaybackWindow> open(std::optional<QUuid> id, std::function<bool()> showsManagedViewer = {})
    {
        auto* window = new CameraPlaybackWindow(id, catalog, nullptr, std::move(showsManagedViewer));
        window->show();
        return window;
    }
    static void closeAndDelete(QPointer<CameraPlaybackWindow> window)
    {
        if (window)
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CameraCatalog catalog{spaceStore(), &CameraSnapshotStore::shared(), clock};
};

TEST_F(CameraPlaybackWindowTest, PlaysTheCameraUntilItIsDeletedThenShowsThePlaceholder)
{
    test::TestCamera server;
    ASSERT_NE(server.port(), 0);
    CameraRecord camera = addCamera(server.url());
    const int onScreen = ForegroundPlaybackCounter::count();
    auto window = open(camera.id);
    EXPECT_EQ(ForegroundPlaybackCounter::count(), onScreen + 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lobby"));
    window->resize(200, 100);
    EXPECT_GE(window->centralWidget()->width(), PlaybackWindowContent::kMinimumWidth);
    EXPECT_GE(window->centralWidget()->height(), PlaybackWindowContent::kMinimumHeight);
    ASSERT_TRUE(window->playbackView());
    CameraPlaybackSessionModel& session = window->playbackView()->session();
    ASSERT_TRUE(test::waitUntil([&] { return session.hasReceivedVideoFrame(); }, 30000));
    EXPECT_TRUE(window->pictureInPictureAction()->isEnabled());
    EXPECT_EQ(server.count("DESCRIBE"), 1);

    // Rotating in the control panel turns the picture and is stored at once.
    window->playbackView()->toggleCameraControls();
    QToolButton* rotate = nullptr;
    for (auto* button : window->findChildren<QToolButton*>()) {
        if (button->text() == QStringLiteral("Rotate 90°"))
            rotate = button;
    }
    ASSERT_TRUE(rotate);
    rotate->click();
    EXPECT_EQ(session.orientation().quarterTurns, 1);
    EXPECT_TRUE(test::waitUntil([&] { return catalog.cameras().value(0).orientation.quarterTurns == 1; }));
    EXPECT_EQ(server.count("DESCRIBE"), 1) << "turning the picture does not restart the stream";
    camera = catalog.cameras().value(0);

    // A new name: the title follows and the stream goes on.
    camera.name = QStringLiteral("Main Lobby");
    test::finished(catalog.upsert(camera));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Main Lobby"));
    // A name stored with a right-to-left override and a control character shows without them.
    camera.name = QStringLiteral("Main\u202E Lobby\x01");
    test::finished(catalog.upsert(camera));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Main Lobby"));
    QTest::qWait(300);
    EXPECT_EQ(server.count("DESCRIBE"), 1) << "a name edit does not restart the stream";

    test::finished(catalog.remove(camera));
    EXPECT_TRUE(window->content().showsPlaceholder());
    EXPECT_FALSE(window->playbackView());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orlentis"));
    auto* title = window->findChild<QLabel*>(QStringLiteral("placeholderTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("No Longer Available"));
    EXPECT_TRUE(window->isVisible()) << "the window stays open";
    EXPECT_EQ(ForegroundPlaybackCounter::count(), onScreen);
    EXPECT_TRUE(test::waitUntil([&] { return server.count("TEARDOWN") == 1; }, 10000)) << "the camera's playback stopped";
    closeAndDelete(window);
}

TEST_F(CameraPlaybackWindowTest, AWindowWithoutItsCameraShowsThePlaceholder)
{
    for (const std::optional<QUuid>& id : {std::optional<QUuid>(), std::optional<QUuid>(QUuid::createUuid())}) {
        auto window = open(id);
        EXPECT_TRUE(window->content().showsPlaceholder());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Orlentis"));
        EXPECT_FALSE(window->pictureInPictureAction()->isEnabled());
        closeAndDelete(window);
    }
}

TEST_F(CameraPlaybackWindowTest, AWindowOpensWithinTheScreensAvailableArea)
{
    auto window = open(std::nullopt);
    const QRect available = window->screen()->availableGeometry();
    ASSERT_TRUE(available.width() < 1280 || available.height() < 720) << "a screen smaller than the window's own size";
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on " << available.width() << "x"
        << available.height();
    EXPECT_GE(window->width(), PlaybackWindowContent::kMinimumWidth);
    closeAndDelete(window);
}

TEST_F(CameraPlaybackWindowTest, TheManagedViewerClosesTheWindow)
{
    test::TestCamera server;
    ASSERT_NE(server.port(), 0);
    const CameraRecord camera = addCamera(server.url());
    auto window = open(camera.id);
    ASSERT_TRUE(window->playbackView());
    CameraPlaybackSessionModel* session = &window->playbackView()->session();
    ASSERT_TRUE(test::waitUntil([&] { return session->hasReceivedVideoFrame(); }, 30000));
    ManagedPlaybackControl::shared().postMustStop();
    EXPECT_FALSE(window && window->isVisible());
    EXPECT_TRUE(test::waitUntil([&] { return server.count("TEARDOWN") == 1; }, 10000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "deleted once closed";

    // Opened while the managed viewer shows: it closes at once.
    auto managed = open(camera.id, [] { return true; });
    EXPECT_TRUE(test::waitUntil([&] { return !managed || !managed->isVisible(); }));
    closeAndDelete(managed);
}

} // namespace
