#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPlayback/LivePlaybackTestDoubles.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "PlaybackTestFakes.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <map>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

class CameraGroupPlaybackViewModelTest : public test::CatalogFixture {
protected:
    CameraRecord addCamera(const QString& name)
    {
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.name = name;
        camera.endpoint = QStringLiteral("rtsp://127.0.0.1:9/") + name;
        test::finished(cameras.upsert(camera));
        return camera;
    }
    CameraGroupRecord addGroup(const QList<CameraRecord>& members)
    {
        CameraGroupRecord group;
        group.id = QUuid::createUuid();
        group.name = QStringLiteral("Yard");
        QList<QUuid> ids;
        for (const auto& camera : members)
            ids.append(camera.id);
        group.setCameraIDs(ids);
        test::finished(groups.upsert(group));
        return *groups.group(group.id);
    }
    std::unique_ptr<CameraGroupPlaybackViewModel> make(const CameraGroupRecord& group)
    {
        CameraGroupPlaybackViewModel::Environment environment;
        environment.makeSession = [this](const QUuid& id, const CameraRecord& camera, const CameraOrientation& orientation) {
            CameraPlaybackSessionModel::Environment session;
            session.playback = harness.dependencies();
            session.ptz = test::ptzDependencies(nullptr);
            session.makeCapture = [](const CameraRecord&) { return std::make_shared<test::FakeCameraCapture>(); };
            session.permits = [](ManagedFeature) { return true; };
            return std::make_unique<CameraPlaybackSessionModel>(id, camera, orientation, 16.0 / 9.0, session);
        };
        environment.clock = monotonic;
        environment.wallClock = clock;
        environment.latestSnapshot = [this](CameraPlaybackSessionModel& session) -> std::optional<CameraSnapshot> {
            const auto found = pictures.find(session.camera().id);
            if (found == pictures.end())
                return std::nullopt;
            return found->second;
        };
        environment.compose = [this](std::vector<GroupSnapshotTile> tiles, QSizeF,
                                     nimbra::Date at) -> QCoro::Task<std::optional<CameraSnapshot>> {
            composed.push_back(std::move(tiles));
            co_return CameraSnapshot(QByteArray("group"), at);
        };
        environment.saveSnapshot = [this](const CameraSnapshot&, const QUuid& id) { saved.push_back(id); };
        return std::make_unique<CameraGroupPlaybackViewModel>(group, cameras.cameras(), &groups, &cameras, environment);
    }
    // Brings every session the harness made so far to streaming.
    void streamAll(CameraGroupPlaybackViewModel& model)
    {
        ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() >= model.items().size(); }));
        for (const auto& session : harness.sessions)
            session->yield(LiveStreamStatus::streaming());
        ASSERT_TRUE(test::waitUntil([&] {
            return std::ranges::all_of(model.items(), [](CameraPlaybackSessionModel* item) {
                return item->playback().status().kind == LiveStreamStatus::Kind::streaming;
            });
        }));
    }
    void refresh(CameraGroupPlaybackViewModel& model, QSizeF viewport = {1280, 720})
    {
        QCoro::waitFor(model.refreshGroupSnapshot(viewport, 1));
    }

    CameraCatalog cameras{spaceStore(), &CameraSnapshotStore::shared(), clock};
    CameraGroupCatalog groups{spaceStore(), &CameraSnapshotStore::groups(), clock};
    test::PlaybackHarness harness;
    std::shared_ptr<nimbra::ManualMonotonicClock> monotonic = std::make_shared<nimbra::ManualMonotonicClock>();
    std::map<QUuid, CameraSnapshot> pictures;
    std::vector<std::vector<GroupSnapshotTile>> composed;
    std::vector<QUuid> saved;
};

TEST_F(CameraGroupPlaybackViewModelTest, PlaysTheEntriesWhoseCamerasExistStartingAndStoppingOnce)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    auto group = addGroup({a, b});
    group.entries.append(CameraGroupEntry::make(QUuid::createUuid(), QUuid::createUuid()));
    auto model = make(group);
    ASSERT_EQ(model->items().size(), 2u);
    EXPECT_EQ(model->items()[0]->id(), group.entries[0].id);
    EXPECT_EQ(model->group().entries.size(), 3);

    model->stop(false, QStringLiteral("early"));
    model->start();
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 2; }));
    model->stop(false, QStringLiteral("group playback view disappeared"));
    model->stop(true, QStringLiteral("again"));
    model->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.sessions.size(), 2u);
}

TEST_F(CameraGroupPlaybackViewModelTest, EditsApplyToTheCatalogsCurrentRecordAndNeverRecreateAGoneGroup)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    const auto group = addGroup({a});
    auto model = make(group);

    // The group editor adds a camera and renames the group while the window is open.
    test::finished(groups.update(group.id, [&](CameraGroupRecord& record) {
        record.name = QStringLiteral("Back Yard");
        record.setCameraIDs({a.id, b.id});
    }));
    model->updateGroup([](CameraGroupRecord& record) { record.setGroupScale(3); });
    auto stored = groups.group(group.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->groupScale, 3);
    EXPECT_EQ(stored->name, QStringLiteral("Back Yard"));
    EXPECT_EQ(stored->entries.size(), 2);
    EXPECT_EQ(model->group(), *stored);

    // Deleted elsewhere: a later edit in the window shows but writes nothing back.
    test::finished(groups.remove(*stored));
    model->updateGroup([](CameraGroupRecord& record) { record.setGroupScale(5); });
    EXPECT_EQ(model->group().groupScale, 5);
    EXPECT_FALSE(groups.group(group.id));
    test::finished(groups.load());
    EXPECT_FALSE(groups.group(group.id));
}

TEST_F(CameraGroupPlaybackViewModelTest, ADeletedCameraStopsItsTileAndLetsItsSessionGo)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    auto model = make(addGroup({a, b}));
    model->start();
    streamAll(*model);
    QPointer<CameraPlaybackSessionModel> gone = model->items()[0];
    auto goneSession = harness.sessions[0];
    auto keptSession = harness.sessions[1];

    test::finished(cameras.remove(a));
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0]->camera().id, b.id);
    EXPECT_TRUE(test::waitUntil([&] { return gone.isNull(); }));
    EXPECT_TRUE(goneSession->stops + int(goneSession->cancels.size()) > 0);
    EXPECT_EQ(keptSession->stops, 0);
    EXPECT_TRUE(keptSession->cancels.empty());
}

TEST_F(CameraGroupPlaybackViewModelTest, GroupImageCadenceFollowsTheMonotonicClock)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    const auto group = addGroup({a, b});
    auto model = make(group);
    model->start();
    streamAll(*model);
    pictures.emplace(a.id, CameraSnapshot(QByteArray("a"), clock->now()));

    monotonic->advance(2s);
    refresh(*model);
    EXPECT_TRUE(composed.empty());

    monotonic->advance(3s); // 5 s: B has no picture yet, and the first image waits for it
    refresh(*model);
    EXPECT_TRUE(composed.empty());

    monotonic->advance(7s); // 12 s: composed from what there is
    refresh(*model);
    ASSERT_EQ(composed.size(), 1u);
    ASSERT_EQ(composed[0].size(), 2u);
    EXPECT_TRUE(composed[0][0].snapshot);
    EXPECT_FALSE(composed[0][1].snapshot);
    EXPECT_EQ(saved, std::vector<QUuid>{group.id});

    monotonic->advance(20s);
    refresh(*model);
    EXPECT_EQ(composed.size(), 1u);

    // A wall clock stepped back an hour changes nothing: 31 s have passed.
    clock->set(clock->now().addingSeconds(-3600));
    monotonic->advance(11s);
    refresh(*model);
    EXPECT_EQ(composed.size(), 2u);

    model->stop(false, QStringLiteral("done"));
    monotonic->advance(60s);
    refresh(*model);
    EXPECT_EQ(composed.size(), 2u);
}

TEST_F(CameraGroupPlaybackViewModelTest, TilesOutsideTheViewportAreLeftOutOfTheGroupImage)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    auto group = addGroup({a, b});
    group.layoutMode = CameraGroupLayoutMode::custom;
    group.groupScale = 1;
    auto model = make(group);
    model->start();
    streamAll(*model);
    pictures.emplace(a.id, CameraSnapshot(QByteArray("a"), clock->now()));
    pictures.emplace(b.id, CameraSnapshot(QByteArray("b"), clock->now()));
    monotonic->advance(4s);
    // One column: A covers the 1280×720 viewport, B starts right at its bottom edge.
    refresh(*model);
    ASSERT_EQ(composed.size(), 1u);
    ASSERT_EQ(composed[0].size(), 1u);
    EXPECT_EQ(composed[0][0].frame, QRectF(0, 0, 1280, 720));
}

TEST_F(CameraGroupPlaybackViewModelTest, ReorderKeepsTheSessionsAndTileEditsPersist)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    const auto c = addCamera(QStringLiteral("C"));
    const auto group = addGroup({a, b, c});
    auto model = make(group);
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 3; }));
    const auto before = model->items();

    const QUuid last = group.entries[2].id;
    model->updateGroup([&](CameraGroupRecord& record) { record.moveEntry(last, group.entries[0].id); });
    model->reorderItems();
    const std::vector<CameraPlaybackSessionModel*> expected{before[2], before[0], before[1]};
    EXPECT_EQ(model->items(), expected);
    EXPECT_EQ(groups.group(group.id)->entries[0].id, last);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.sessions.size(), 3u);

    // A tile scale edit turns an automatic group custom; audio is taken from the stored entry.
    model->updateTileScale(1, group.entries[1].id);
    EXPECT_EQ(groups.group(group.id)->layoutMode, CameraGroupLayoutMode::custom);
    model->toggleAudio(group.entries[1].id);
    EXPECT_TRUE(model->entry(group.entries[1].id)->audioPlaybackEnabled);
    EXPECT_TRUE(model->session(group.entries[1].id)->playback().audioPlaybackEnabled());
    EXPECT_TRUE(groups.group(group.id)->entries[2].audioPlaybackEnabled);
}

} // namespace
