// What the automation catalog's observation writes cost the main thread with a full catalog:
// 1,024 learned types with two samples of about 15 KB each and 200 executions (~33 MB stored).
// The write itself runs on the catalog's queue; the main thread pays for recording the change,
// and, when it changes the learned types while a write still reads them, for its own copy.
#include "RatioReporter.h"
#include "SampleCameraEvent.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "Platform/DefaultsDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace orlentis;

namespace {

CameraEvent sampleEvent(const QUuid& camera, const QString& typeID, int serial)
{
    return sampleCameraEvent(camera, typeID, serial, 250, QStringLiteral("value %1 of a verbose device payload"), 2000);
}

struct FullCatalog {
    QTemporaryDir folder;
    std::shared_ptr<OfflineDefaultsStore> store;
    std::unique_ptr<CameraAutomationCatalog> catalog;
    CameraActionDefinition action{QUuid::createUuid(), QStringLiteral("Action"), CameraActionKind::url};
    int serial = 0;

    FullCatalog()
    {
        store = std::make_shared<OfflineDefaultsStore>(*DefaultsDatabase::open(folder.filePath(QStringLiteral("defaults.sqlite"))));
        CameraAutomationCatalog::Environment environment;
        environment.schedule = [](std::chrono::nanoseconds, std::function<void()>) { return std::function<void()>([] {}); };
        catalog = std::make_unique<CameraAutomationCatalog>(SpaceStore{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"))},
                                                            environment);
        // History first: its writes are small while no learned types exist yet.
        for (int i = 0; i < 200; ++i)
            catalog->recordExecution(execution());
        for (int c = 0; c < 4; ++c) {
            const QUuid camera = QUuid::createUuid();
            for (int t = 0; t < 256; ++t) {
                const QString type = QStringLiteral("type-%1").arg(t);
                catalog->observe(sampleEvent(camera, type, serial++));
                catalog->observe(sampleEvent(camera, type, serial++));
            }
        }
        catalog->flush();
    }
    CameraActionExecution execution()
    {
        return CameraActionExecution(QUuid::createUuid(), action, sampleEvent(QUuid::createUuid(), QStringLiteral("e"), 0),
                                     QStringLiteral("device"), CameraActionExecution::Status::running, QString());
    }
};

FullCatalog& fullCatalog()
{
    static FullCatalog catalog;
    return catalog;
}

// One execution status change: the history on the main thread, the write queued.
void RecordExecutionOnMainThread(benchmark::State& state)
{
    FullCatalog& full = fullCatalog();
    for (auto _ : state) {
        full.catalog->recordExecution(full.execution());
        state.PauseTiming();
        full.catalog->flush();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

// The worst case of observing: an event arrives while a write still reads the learned types.
void ObserveWhileAWriteReads(benchmark::State& state)
{
    FullCatalog& full = fullCatalog();
    const QUuid camera = full.catalog->learnedTypes().first().cameraID;
    for (auto _ : state) {
        state.PauseTiming();
        full.catalog->recordExecution(full.execution());
        state.ResumeTiming();
        full.catalog->observe(sampleEvent(camera, QStringLiteral("type-1"), full.serial++));
        state.PauseTiming();
        full.catalog->flush();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

// The whole write, as the queue runs it (and as a flush waits for it): its rate comes from the wall
// time, since the main thread only waits while the queue writes.
void WholeObservationWrite(benchmark::State& state)
{
    FullCatalog& full = fullCatalog();
    for (auto _ : state)
        full.catalog->flush();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(RecordExecutionOnMainThread)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ObserveWhileAWriteReads)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(WholeObservationWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return runWithRatios(argc, argv, {{"RecordExecutionOnMainThread", "WholeObservationWrite"},
                                      {"ObserveWhileAWriteReads", "WholeObservationWrite"}});
}
