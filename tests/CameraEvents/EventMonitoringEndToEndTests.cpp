#include "CameraEvents/CameraEventCoordinator.h"
#include "CameraEvents/CameraEventMediaCapture.h"
#include "Models/EventUpdateQueue.h"
#include "Support/TestCamera.h"

#include "EventCaptureTestSupport.h"
#include "RunnerTestSupport.h"

#include <QFileInfo>
#include <QImage>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QUuid kCamera = QUuid::fromString(u"00000000-0000-0000-0000-0000000000E1");

// An event source the test speaks for.
struct ScriptedSource final : CameraEventStream {
    EventUpdateQueue queue{QStringLiteral("scripted gap")};
    void updates() override {}
    QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate() override { return queue.nextUpdate(); }
    QCoro::Task<void> stop() override
    {
        queue.finish();
        co_return;
    }
};

} // namespace

// A motion event from a source runs a rule with a snapshot and a 3 s recording of a camera served
// by the local test camera; both succeed with their files, which ffprobe, Qt and Python read.
TEST(EventMonitoringEndToEnd, MotionTakesASnapshotAndARecording)
{
    // Both actions open their sessions at once; each gets a test camera of its own, since a second
    // client joining the test camera's shared stream mid-flight can see a sequence gap.
    TestCamera camera;
    TestCamera second;
    ASSERT_NE(camera.port(), 0);
    ASSERT_NE(second.port(), 0);
    CaptureFiles files(temporaryHome() + QStringLiteral("/EndToEndCaptures"),
                       [](const QString&) { return std::optional<std::int64_t>(std::int64_t(1) << 40); });
    auto streamURLs = std::make_shared<QStringList>(QStringList{camera.url(), second.url()});

    auto db = freshDatabase(QStringLiteral("end-to-end.sqlite"));
    auto store = std::make_shared<OfflineDefaultsStore>(db);
    CameraAutomationCatalog catalog(SpaceStore{store, kCatalogSpace});
    // An ONVIF camera whose pictures come from the test camera's RTSP stream.
    CameraRecord record = onvifCamera(kCamera, QStringLiteral("Driveway"));

    CameraEventRule rule(QUuid::createUuid(), kCamera, QStringLiteral("motion"), QStringLiteral("Motion"));
    rule.phases = {CameraEventPhase::started};
    CameraActionDefinition snapshot(QUuid::createUuid(), QStringLiteral("Snapshot"), CameraActionKind::snapshot);
    CameraActionDefinition recording(QUuid::createUuid(), QStringLiteral("Recording"), CameraActionKind::recording);
    recording.recordingDurationSeconds = 3;
    recording.includeAudio = false;
    ASSERT_TRUE(catalog.upsertAction(snapshot));
    ASSERT_TRUE(catalog.upsertAction(recording));
    ASSERT_TRUE(catalog.upsertRule(rule));
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, snapshot.id)));
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, recording.id)));
    ASSERT_TRUE(catalog.setMonitoring(kCamera, true));

    ScriptedSource* source = nullptr;
    CameraEventCoordinator::Dependencies dependencies;
    dependencies.makeOnvif = [&](const QUrl&, const QString&, const QString&, const QString&, std::vector<OnvifEventCameraBinding>) {
        auto made = std::make_unique<ScriptedSource>();
        source = made.get();
        return made;
    };
    dependencies.media = std::make_unique<CameraEventMediaCapture>(CameraEventMediaCapture::Options{
        .makeSession =
            [streamURLs](CameraRecord camera) {
                camera.kind = CameraConnectionKind::rtsp;
                camera.endpoint = streamURLs->size() > 1 ? streamURLs->takeFirst() : streamURLs->first();
                return LiveSessionFactory::makeSession(std::move(camera), {});
            },
        .files = &files,
    });
    dependencies.admissionStore = store;
    CameraEventCoordinator coordinator(catalog, std::move(dependencies));
    coordinator.configure({record}, {}, {}, kCatalogSpace.rawValue, QStringLiteral("device-A"), {QStringLiteral("device-A")}, true);
    ASSERT_TRUE(source);

    CameraEvent motion = motionEvent(kCamera);
    motion.occurrenceID = QStringLiteral("motion-1");
    source->queue.push(EventStreamStatus{EventStreamStatus::State::connected, {}, {kCamera}});
    source->queue.push(motion);

    const auto finished = [&] {
        return std::count_if(catalog.history().begin(), catalog.history().end(), [](const CameraActionExecution& e) {
                   return e.status != CameraActionExecution::Status::queued
                          && e.status != CameraActionExecution::Status::running;
               }) == 2;
    };
    ASSERT_TRUE(waitUntil(finished, 90000));
    QString snapshotPath;
    QString moviePath;
    for (const CameraActionExecution& execution : catalog.history()) {
        ASSERT_EQ(execution.status, CameraActionExecution::Status::succeeded) << execution.message.toStdString();
        ASSERT_EQ(execution.outputURLs.size(), 1);
        EXPECT_TRUE(execution.outputURLs.first().startsWith(u"file:///"));
        (execution.actionID == snapshot.id ? snapshotPath : moviePath) = QUrl(execution.outputURLs.first()).toLocalFile();
    }
    EXPECT_EQ(coordinator.statuses().value(kCamera), QStringLiteral("Connected"));

    QImage picture;
    ASSERT_TRUE(picture.load(snapshotPath, "JPEG")) << snapshotPath.toStdString();
    EXPECT_EQ(picture.size(), QSize(640, 360));
    bool parsed = false;
    const double seconds = probe({QStringLiteral("-show_entries"), QStringLiteral("format=duration"), QStringLiteral("-of"),
                                  QStringLiteral("csv=p=0"), moviePath})
                               .toDouble(&parsed);
    ASSERT_TRUE(parsed) << moviePath.toStdString();
    EXPECT_NEAR(seconds, 3.0, 0.5);
    EXPECT_EQ(probe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                     QStringLiteral("frame=key_frame"), QStringLiteral("-read_intervals"), QStringLiteral("%+#1"),
                     QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), moviePath})
                  .section(u'\n', 0, 0)
                  .toStdString(),
              "1");
    const QString eventID = motion.id.toString(QUuid::WithoutBraces).toUpper();
    for (const QString& path : {snapshotPath, moviePath})
        EXPECT_EQ(pythonEventIDs(QFileInfo(path).dir().filePath(QStringLiteral("events.json"))), QStringList{eventID});
    coordinator.stop();
}
