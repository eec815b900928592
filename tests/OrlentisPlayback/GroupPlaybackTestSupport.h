#pragma once

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPlayback/LivePlaybackTestDoubles.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "PlaybackTestFakes.h"

#include <QCoro/QCoroTask>

#include <map>

namespace orlentis::test {

// Catalogs in a fresh store and a group view model whose sessions, clock, pictures, composer and
// image store are the test's.
class GroupPlaybackFixture : public CatalogFixture {
protected:
    CameraRecord addCamera(const QString& name)
    {
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.name = name;
        camera.endpoint = QStringLiteral("rtsp://127.0.0.1:9/") + name;
        finished(cameras.upsert(camera));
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
        finished(groups.upsert(group));
        return *groups.group(group.id);
    }
    std::unique_ptr<CameraGroupPlaybackViewModel> make(const CameraGroupRecord& group)
    {
        CameraGroupPlaybackViewModel::Environment environment;
        environment.makeSession = [this](const QUuid& id, const CameraRecord& camera, const CameraOrientation& orientation) {
            CameraPlaybackSessionModel::Environment session;
            session.playback = harness.dependencies();
            session.ptz = ptzDependencies(nullptr);
            session.makeCapture = [this](const CameraRecord&) {
                captures.push_back(std::make_shared<FakeCameraCapture>());
                return captures.back();
            };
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
        ASSERT_TRUE(waitUntil([&] { return harness.sessions.size() >= model.items().size(); }));
        // Streams with sound, as most cameras' are: a silent stream turns its audio switch off.
        for (const auto& session : harness.sessions) {
            session->yield(LiveAudioFormat{LiveAudioCodec::of(LiveAudioCodec::Kind::aac), 48000, 1});
            session->yield(LiveStreamStatus::streaming());
        }
        ASSERT_TRUE(waitUntil([&] {
            return std::ranges::all_of(model.items(), [](CameraPlaybackSessionModel* item) {
                return item->playback().status().kind == LiveStreamStatus::Kind::streaming;
            });
        }));
    }

    CameraCatalog cameras{spaceStore(), &CameraSnapshotStore::shared(), clock};
    CameraGroupCatalog groups{spaceStore(), &CameraSnapshotStore::groups(), clock};
    PlaybackHarness harness;
    std::shared_ptr<nimbra::ManualMonotonicClock> monotonic = std::make_shared<nimbra::ManualMonotonicClock>();
    std::map<QUuid, CameraSnapshot> pictures;
    std::vector<std::vector<GroupSnapshotTile>> composed;
    std::vector<QUuid> saved;
    // Every session's capture, in the order the sessions were made.
    std::vector<std::shared_ptr<FakeCameraCapture>> captures;
};

} // namespace orlentis::test
