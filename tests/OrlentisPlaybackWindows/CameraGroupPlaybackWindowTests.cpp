#include "OrlentisPlaybackWindows/CameraGroupPlaybackWindow.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "MosaicLayout/CameraMosaicLayoutEngine.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlayback/CameraMosaicSurface.h"
#include "OrlentisPlayback/CameraMosaicTile.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/ForegroundPlaybackCounter.h"
#include "OrlentisPlayback/TestCamera.h"
#include "OrlentisPlaybackWindows/PlaybackWindowContent.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orlentis;

namespace {

class CameraGroupPlaybackWindowTest : public test::CatalogFixture {
protected:
    CameraRecord addCamera(const QString& endpoint, const QString& name)
    {
        const CameraRecord camera = test::rtspCamera(name, endpoint);
        test::finished(catalog.upsert(camera));
        return camera;
    }
    CameraGroupRecord addGroup(const QList<CameraRecord>& members)
    {
        CameraGroupRecord group;
        group.id = QUuid::createUuid();
        group.name = QStringLiteral("Front of House");
        QList<QUuid> ids;
        for (const auto& camera : members)
            ids.append(camera.id);
        group.setCameraIDs(ids);
        test::finished(groups.upsert(group));
        return *groups.group(group.id);
    }
    QPointer<CameraGroupPlaybackWindow> open(std::optional<QUuid> id)
    {
        auto* window = new CameraGroupPlaybackWindow(id, groups, catalog, nullptr);
        window->show();
        return window;
    }
    static void closeAndDelete(QPointer<CameraGroupPlaybackWindow> window)
    {
        if (window)
            window->close();
        test::waitUntil([&] { return window.isNull(); });
    }
    // `global`: the pointer on the screen; the tile may have moved since the last event.
    static void send(QWidget* target, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, target->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    CameraCatalog catalog{spaceStore(), &CameraSnapshotStore::shared(), clock};
    CameraGroupCatalog groups{spaceStore(), &CameraSnapshotStore::groups(), clock};
};

bool near(QColor actual, QColor expected)
{
    const int tolerance = 48;
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

TEST_F(CameraGroupPlaybackWindowTest, FiveCamerasLandWhereTheEngineSaysAndADragReordersWithoutRestarts)
{
    const QStringList colours{QStringLiteral("ff0000"), QStringLiteral("00ff00"), QStringLiteral("0000ff"),
                              QStringLiteral("ffff00"), QStringLiteral("ff00ff")};
    // One server per camera, started one after another.
    std::vector<std::unique_ptr<test::TestCamera>> servers;
    QList<CameraRecord> cameras;
    for (qsizetype index = 0; index < colours.size(); ++index) {
        servers.push_back(std::make_unique<test::TestCamera>(
            QStringList{QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--color"), colours[index],
                        QStringLiteral("--width"), QStringLiteral("320"), QStringLiteral("--height"),
                        QStringLiteral("180"), QStringLiteral("--fps"), QStringLiteral("10")}));
        ASSERT_NE(servers.back()->port(), 0);
        cameras.append(addCamera(servers.back()->url(), QStringLiteral("Camera %1").arg(index + 1)));
    }
    const auto group = addGroup(cameras);
    const int onScreen = ForegroundPlaybackCounter::count();
    QElapsedTimer started;
    started.start();
    auto window = open(group.id);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Front of House"));
    EXPECT_EQ(ForegroundPlaybackCounter::count(), onScreen + 1);
    ASSERT_TRUE(window->playbackView());
    auto& surface = window->playbackView()->surface();
    window->resize(1280 + window->width() - surface.width(), 720 + window->height() - surface.height());
    ASSERT_TRUE(test::waitUntil([&] { return surface.size() == QSize(1280, 720); }));
    auto& model = window->playbackView()->viewModel();

    // The reading's second worked example: five 16:9 pictures in 1280 × 720.
    const QList<QRectF> expected{{0, 0, 853, 480}, {853, 0, 427, 240}, {853, 240, 427, 240}, {0, 480, 427, 240}, {427, 480, 426, 240}};
    QList<QRectF> frames;
    for (const auto& frame : surface.currentLayout().frames)
        frames.append(frame.frame);
    EXPECT_EQ(frames, expected);

    const auto probesMatch = [&] {
        const QImage shot = surface.grab().toImage();
        for (qsizetype index = 0; index < expected.size(); ++index) {
            if (!near(shot.pixelColor(expected[index].center().toPoint()), QColor(QStringLiteral("#") + colours[index])))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(test::waitUntil(probesMatch, 60000)) << "every camera's colour fills its engine frame";

    // The group image is stored a few seconds after the start.
    EXPECT_TRUE(test::waitUntil([&] { return CameraSnapshotStore::groups().snapshot(group.id).has_value(); }, 30000));
    std::cout << "group image after " << started.elapsed() << " ms\n";

    // Long press on the last tile, drag it onto the first: it moves before it, no stream restarts.
    std::vector<int> describes;
    for (const auto& server : servers)
        describes.push_back(server->count("DESCRIBE"));
    const auto before = model.items();
    auto* tile = surface.tile(group.entries[4].id);
    ASSERT_TRUE(tile);
    const QPointF start = surface.mapToGlobal(expected[4].center());
    send(tile, QEvent::MouseButtonPress, start, Qt::LeftButton);
    QTest::qWait(int(CameraMosaicTile::kLongPress.count()) + 250);
    send(tile, QEvent::MouseMove, start + QPointF(0, -20), Qt::LeftButton);
    const QPointF target = surface.mapToGlobal(expected[0].center());
    send(tile, QEvent::MouseMove, target, Qt::LeftButton);
    EXPECT_EQ(surface.draggingEntryID(), group.entries[4].id);
    send(tile, QEvent::MouseButtonRelease, target, Qt::NoButton);
    EXPECT_FALSE(surface.draggingEntryID());
    ASSERT_TRUE(groups.group(group.id));
    EXPECT_EQ(groups.group(group.id)->entries[0].id, group.entries[4].id);
    EXPECT_EQ(model.items()[0], before[4]);
    QTest::qWait(500);
    for (std::size_t index = 0; index < servers.size(); ++index)
        EXPECT_EQ(servers[index]->count("DESCRIBE"), describes[index]) << "no stream restarted";

    // A camera deleted while the window is open stops its tile's stream.
    test::finished(catalog.remove(cameras[1]));
    EXPECT_EQ(model.items().size(), 4u);
    EXPECT_TRUE(test::waitUntil([&] { return servers[1]->count("TEARDOWN") >= 1; }, 10000));
    EXPECT_EQ(servers[2]->count("TEARDOWN"), 0);

    // The group deleted elsewhere: the placeholder replaces the mosaic and playback stops.
    test::finished(groups.remove(*groups.group(group.id)));
    EXPECT_TRUE(window->content().showsPlaceholder());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orlentis"));
    EXPECT_EQ(ForegroundPlaybackCounter::count(), onScreen);
    EXPECT_TRUE(test::waitUntil([&] { return servers[0]->count("TEARDOWN") >= 1; }, 10000));
    closeAndDelete(window);
}

TEST_F(CameraGroupPlaybackWindowTest, AWindowWithoutItsGroupShowsThePlaceholder)
{
    for (const std::optional<QUuid>& id : {std::optional<QUuid>(), std::optional<QUuid>(QUuid::createUuid())}) {
        auto window = open(id);
        EXPECT_TRUE(window->content().showsPlaceholder());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Orlentis"));
        EXPECT_FALSE(window->playbackView());
        EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry())) << "it opens on the screen";
        closeAndDelete(window);
    }
}

} // namespace
