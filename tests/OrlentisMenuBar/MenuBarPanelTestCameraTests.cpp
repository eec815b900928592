#include "OrlentisMenuBar/MenuBarCameraPanel.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/TestCamera.h"

#include <gtest/gtest.h>

#include <array>

using namespace orlentis;

namespace {
using MenuBarPanelTestCamera = test::CatalogFixture;
} // namespace

// The panel against the local test camera with the application's own playback: each chosen camera
// is played once while the panel shows, a new order plays nothing again, and hiding the panel
// tears every session down at the camera.
TEST_F(MenuBarPanelTestCamera, MenuBarPanelPlaysTheChosenCamerasOnlyWhileShown)
{
    // One test camera per chosen camera: a single server's shared media can abort when several
    // clients set it up at once, and the panel starts all of its cameras together.
    std::array<test::TestCamera, 3> servers;
    const auto count = [&](const QByteArray& request) {
        int total = 0;
        for (auto& server : servers)
            total += server.count(request);
        return total;
    };
    CameraCatalog catalog(spaceStore(), &CameraSnapshotStore::shared(), clock);
    MenuBarPreferences preferences(store, spaceStore());
    QList<QUuid> chosen;
    const QStringList names{QStringLiteral("Porch"), QStringLiteral("Garage"), QStringLiteral("Yard")};
    for (int index = 0; index < 3; ++index) {
        ASSERT_NE(servers[index].port(), 0);
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.name = names[index];
        camera.endpoint = servers[index].url();
        test::finished(catalog.upsert(camera));
        chosen.append(camera.id);
    }
    preferences.setCameraIDs(chosen);
    MenuBarCameraPanel::Context context;
    context.preferences = &preferences;
    context.catalog = &catalog;
    MenuBarCameraPanel panel(context);
    EXPECT_EQ(count("PLAY"), 0);

    panel.show();
    ASSERT_TRUE(test::waitUntil([&] {
        const auto sessions = panel.model().sessions();
        return sessions.size() == 3 && std::ranges::all_of(sessions, [](auto* session) {
            return session->status().kind == LiveStreamStatus::Kind::streaming;
        });
    }, 30000));
    EXPECT_TRUE(test::waitUntil([&] { return count("PLAY") == 3; }, 5000)) << count("PLAY");

    // Renaming one camera moves it to the front: the same sessions, in the new order.
    const auto before = panel.model().sessions();
    CameraRecord renamed = catalog.cameras().back();
    renamed.name = QStringLiteral("Attic");
    test::finished(catalog.upsert(renamed));
    const auto after = panel.model().sessions();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after.front()->camera().id, renamed.id);
    EXPECT_EQ(QSet<CameraPlaybackSessionModel*>(before.begin(), before.end()),
              QSet<CameraPlaybackSessionModel*>(after.begin(), after.end()));

    // Anything the new order wrongly started would have reached the camera by now.
    test::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(count("PLAY"), 3);

    panel.hide();
    EXPECT_TRUE(test::waitUntil([&] { return count("TEARDOWN") == 3; }, 10000)) << count("TEARDOWN");
    EXPECT_EQ(count("PLAY"), 3);
    EXPECT_FALSE(CameraPlaybackSessionModel::hasActiveStreaming());
}
