// What the integrity check costs a launch: the settings database opened as a launch opens it (with
// `PRAGMA quick_check` before anything writes), against the same open without the check, on a large
// profile written through the application's own catalogs: 200 cameras, 50 groups and the learned
// event types of every camera with their samples (a few MB), settled into the file as a quit leaves
// it. Warm: the file is in the page cache, as at a relaunch. Cold: its pages are dropped from the
// cache before each open, as after a restart of the computer. OpenAndReadAll adds the reads that
// follow at launch (every value once), which bring the file into the cache with or without the check.
// LogOwnerCheck and LogOwnerRenew time what telling the file's own log from another's adds.
// LastGoodCopy times the copy a sound launch keeps beside the file (on the store's queue, after the
// launch), on a 40-camera library: the pages copied, checked whole, every value parsed, synced and
// renamed into place.
#include "RatioReporter.h"
#include "SampleCameraEvent.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/LibraryKeys.h"
#include "NimbraCore/Json.h"
#include "Platform/DefaultsDatabase.h"
#include "Platform/DefaultsLastGoodCopy.h"
#include "Platform/DefaultsLogOwner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orlentis;

namespace {

constexpr int kCameras = 200;
constexpr int kGroups = 50;
constexpr int kCamerasPerGroup = 8;
constexpr int kTypesPerCamera = 3;

template <typename T>
T finished(const QFuture<T>& future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return future.result();
}

CameraEvent sampleEvent(const QUuid& camera, const QString& typeID, int serial)
{
    return sampleCameraEvent(camera, typeID, serial, 40, QStringLiteral("value %1 of a device payload"), 1200);
}

// In the user's cache folder: on the disk the real settings are on (/tmp may be memory, which has
// no cold state).
QString profileFolderTemplate()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(cache);
    return cache + QStringLiteral("/orlentis-settings-open-XXXXXX");
}

// The profile, written once per run of the program into a folder of its own.
struct LargeProfile {
    QTemporaryDir folder{profileFolderTemplate()};
    QString path = folder.filePath(QStringLiteral("defaults.sqlite"));

    LargeProfile()
    {
        if (!folder.isValid()) {
            std::fprintf(stderr, "no folder for the profile: %s\n", qPrintable(folder.errorString()));
            std::exit(1);
        }
        auto database = DefaultsDatabase::open(path);
        if (!database) {
            std::fprintf(stderr, "%s\n", qPrintable(database.error()));
            std::exit(1);
        }
        auto store = std::make_shared<OfflineDefaultsStore>(*database);
        const SpaceStore space{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"))};
        {
            CameraCatalog cameras(space, nullptr);
            CameraGroupCatalog groups(space, nullptr);
            CameraAutomationCatalog::Environment environment;
            environment.schedule = [](std::chrono::nanoseconds, std::function<void()>) {
                return std::function<void()>([] {});
            };
            CameraAutomationCatalog automation(space, environment);
            QList<QUuid> ids;
            int serial = 0;
            for (int index = 0; index < kCameras; ++index) {
                CameraRecord camera;
                camera.id = QUuid::createUuid();
                camera.name = QStringLiteral("Camera %1").arg(index, 3, 10, QLatin1Char('0'));
                camera.kind = CameraConnectionKind::onvif;
                camera.endpoint = QStringLiteral("http://10.0.%1.%2/onvif/device_service").arg(index / 200).arg(index % 200 + 2);
                camera.username = QStringLiteral("admin");
                camera.password = QStringLiteral("a long camera password %1").arg(index);
                camera.profileToken = QStringLiteral("Profile_1");
                camera.createdAt = camera.updatedAt = nimbra::Date::now();
                if (!finished(cameras.upsert(camera))) {
                    std::fprintf(stderr, "camera %d could not be saved\n", index);
                    std::exit(1);
                }
                ids.append(camera.id);
                for (int type = 0; type < kTypesPerCamera; ++type) {
                    const QString typeID = QStringLiteral("type-%1").arg(type);
                    automation.observe(sampleEvent(camera.id, typeID, serial++));
                    automation.observe(sampleEvent(camera.id, typeID, serial++));
                }
            }
            for (int index = 0; index < kGroups; ++index) {
                CameraGroupRecord group;
                group.id = QUuid::createUuid();
                group.name = QStringLiteral("Group %1").arg(index);
                QList<QUuid> members;
                for (int member = 0; member < kCamerasPerGroup; ++member)
                    members.append(ids[(index * kCamerasPerGroup + member) % kCameras]);
                group.setCameraIDs(members);
                group.createdAt = group.updatedAt = nimbra::Date::now();
                if (!finished(groups.upsert(group))) {
                    std::fprintf(stderr, "group %d could not be saved\n", index);
                    std::exit(1);
                }
            }
            automation.flush();
        }
        if (auto settled = (*database)->settleIntoFile(); !settled) {
            std::fprintf(stderr, "%s\n", qPrintable(settled.error()));
            std::exit(1);
        }
        const auto keys = (*database)->keys();
        std::printf("settings file: %.2f MB, %lld keys, %d cameras, %d groups, %lld learned types\n",
                    double(QFileInfo(path).size()) / (1024 * 1024), keys ? qlonglong(keys->size()) : -1LL, kCameras,
                    kGroups, qlonglong(kCameras) * kTypesPerCamera);
    }
};

LargeProfile& profile()
{
    static LargeProfile large;
    return large;
}

// Writes what an open wrote back to the disk, then drops the file's pages from the page cache.
void dropFromCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The open a launch does, step by step as DefaultsDatabase::openChecked takes them, with or
// without the integrity check.
sqlite3* openByHand(const QString& path, bool check)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, 0600);
    ::close(fd);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(nativePath.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    if (check && sqlite3_exec(db, "PRAGMA quick_check(20)", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    const char* setup = "PRAGMA journal_mode=WAL;"
                        "PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, "
                        "type INTEGER NOT NULL, value BLOB NOT NULL) WITHOUT ROWID;";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Every stored value read once, as the catalogs read theirs at launch; the bytes read.
qint64 readEverything(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM defaults", -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    qint64 bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        bytes += sqlite3_column_bytes(statement, 0) + sqlite3_column_bytes(statement, 2);
    sqlite3_finalize(statement);
    return bytes;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The open as the application runs it: DefaultsDatabase::openChecked, check included.
void OpenChecked(benchmark::State& state)
{
    const QString path = profile().path;
    for (auto _ : state) {
        if (state.range(0) == 1)
            dropFromCache(path);
        const auto start = Clock::now();
        auto opened = DefaultsDatabase::openChecked(path);
        state.SetIterationTime(secondsSince(start));
        if (!opened || (*opened)->damagedCopy())
            state.SkipWithError("the settings file did not open as sound");
    }
    state.SetItemsProcessed(state.iterations());
}

// The same open by hand, with (check:1) or without the check; with readAll, followed by reading
// every value, which brings the whole file into the cache whether the check ran or not.
void runOpenByHand(benchmark::State& state, bool readAll)
{
    const QString path = profile().path;
    const bool check = state.range(0) == 1;
    for (auto _ : state) {
        if (state.range(1) == 1)
            dropFromCache(path);
        const auto start = Clock::now();
        sqlite3* db = openByHand(path, check);
        const qint64 read = db && readAll ? readEverything(db) : 0;
        state.SetIterationTime(secondsSince(start));
        if (!db || read < 0)
            state.SkipWithError("the settings file did not open");
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations());
}

void Open(benchmark::State& state)
{
    runOpenByHand(state, false);
}

void OpenAndReadAll(benchmark::State& state)
{
    runOpenByHand(state, true);
}

// The profile as a killed run leaves it: opened, one value written, and its files copied as they
// lay (the file, its log, the record of the log's owner) before that run closed it.
struct KilledProfile {
    QTemporaryDir folder{profileFolderTemplate()};
    QString path = folder.filePath(QStringLiteral("defaults.sqlite"));

    KilledProfile()
    {
        const QString running = folder.filePath(QStringLiteral("running.sqlite"));
        if (!folder.isValid() || !QFile::copy(profile().path, running)) {
            std::fprintf(stderr, "no copy of the profile\n");
            std::exit(1);
        }
        auto database = DefaultsDatabase::openChecked(running);
        if (!database || !(*database)->setValue(QStringLiteral("Orlentis.killed"), DefaultsDatabase::Value::fromBool(true))) {
            std::fprintf(stderr, "the copy of the profile could not be written\n");
            std::exit(1);
        }
        for (const QString& side : {QString(), QStringLiteral("-wal"), QStringLiteral("-log-owner")})
            QFile::copy(running + side, path + side);
    }
};

// What telling the file's own log from another's costs a launch that finds a killed run's log:
// the record read and the identity read from the file alone, never its log.
void LogOwnerCheck(benchmark::State& state)
{
    static KilledProfile killed;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool disowned = DefaultsLogOwner::disowns(killed.path);
        state.SetIterationTime(secondsSince(start));
        if (disowned)
            state.SkipWithError("the killed run's own log was taken for another's");
    }
    state.SetItemsProcessed(state.iterations());
}

// What every open adds at its end: the log emptied into the file, a new identity moved there, and
// the record beside the file written twice.
void LogOwnerRenew(benchmark::State& state)
{
    const QString path = profile().path;
    for (auto _ : state) {
        sqlite3* db = openByHand(path, false);
        DefaultsLogOwner owner(path);
        const auto start = Clock::now();
        const bool renewed = db && owner.renew(db);
        state.SetIterationTime(secondsSince(start));
        sqlite3_close(db);
        if (!renewed)
            state.SkipWithError("the identity was not renewed");
    }
    state.SetItemsProcessed(state.iterations());
}

// A library as a person's grows: 40 cameras with long addresses, each with rows of its own, and a
// group showing them all, settled as a quit leaves the file.
struct FortyCameraProfile {
    QTemporaryDir folder{profileFolderTemplate()};
    QString path = folder.filePath(QStringLiteral("defaults.sqlite"));

    FortyCameraProfile()
    {
        auto database = DefaultsDatabase::open(path);
        if (!folder.isValid() || !database) {
            std::fprintf(stderr, "no 40-camera profile\n");
            std::exit(1);
        }
        auto store = std::make_shared<OfflineDefaultsStore>(*database);
        const SpaceStore space{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3302"))};
        {
            CameraCatalog cameras(space, nullptr);
            CameraGroupCatalog groups(space, nullptr);
            CameraGroupRecord group;
            group.id = QUuid::createUuid();
            group.name = QStringLiteral("All");
            QList<QUuid> members;
            for (int index = 0; index < 40; ++index) {
                CameraRecord camera;
                camera.id = QUuid::createUuid();
                camera.name = QStringLiteral("Camera %1").arg(index, 2, 10, QLatin1Char('0'));
                camera.kind = CameraConnectionKind::rtsp;
                camera.endpoint = QStringLiteral("rtsp://127.0.0.1/") + QString(300, u'p');
                camera.createdAt = camera.updatedAt = nimbra::Date::now();
                if (!finished(cameras.upsert(camera)) || !store->setSynchronously(0.5, LibraryKeys::audioVolume(camera.id))
                    || !store->setSynchronously(true, LibraryKeys::audioHistogramEnabled(camera.id))
                    || !store->setSynchronously(true, LibraryKeys::ptzEnabled(camera.id))) {
                    std::fprintf(stderr, "camera %d could not be saved\n", index);
                    std::exit(1);
                }
                members.append(camera.id);
            }
            group.setCameraIDs(members);
            group.createdAt = group.updatedAt = nimbra::Date::now();
            if (!finished(groups.upsert(group))) {
                std::fprintf(stderr, "the group could not be saved\n");
                std::exit(1);
            }
        }
        if (!(*database)->settleIntoFile()) {
            std::fprintf(stderr, "the 40-camera profile could not be settled\n");
            std::exit(1);
        }
        const auto keys = (*database)->keys();
        std::printf("40-camera settings file: %.1f KB, %lld keys\n", double(QFileInfo(path).size()) / 1024,
                    keys ? qlonglong(keys->size()) : -1LL);
    }
};

// What a sound launch's last good copy costs, on the store's queue where the launch puts it: the
// store's check of every value included (each data value parsed as JSON).
void LastGoodCopy(benchmark::State& state)
{
    static FortyCameraProfile forty;
    auto opened = DefaultsDatabase::openChecked(forty.path);
    if (!opened) {
        state.SkipWithError("the 40-camera file did not open");
        return;
    }
    const auto sound = [](const QString&, const DefaultsDatabase::Value& value) {
        return value.type != DefaultsDatabase::ValueType::data || nimbra::json::parse(value.bytes).has_value();
    };
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto kept = (*opened)->keepLastGoodCopy(sound);
        state.SetIterationTime(secondsSince(start));
        if (!kept)
            state.SkipWithError(qPrintable(kept.error()));
    }
    state.counters["copy_KB"] = double(QFileInfo(DefaultsLastGoodCopy::pathFor(forty.path)).size()) / 1024;
    state.SetItemsProcessed(state.iterations());
}

void twentyRuns(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Iterations(1)->Repetitions(20)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void tenRuns(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Iterations(1)->Repetitions(10)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(OpenChecked)->ArgName("cold")->Arg(0)->Arg(1)->Apply(tenRuns);
BENCHMARK(Open)->ArgNames({"check", "cold"})->ArgsProduct({{0, 1}, {0, 1}})->Apply(tenRuns);
BENCHMARK(LogOwnerCheck)->Apply(twentyRuns);
BENCHMARK(LogOwnerRenew)->Apply(twentyRuns);
BENCHMARK(LastGoodCopy)->Apply(twentyRuns);
BENCHMARK(OpenAndReadAll)->ArgNames({"check", "cold"})->ArgsProduct({{0, 1}, {0, 1}})->Apply(tenRuns);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    profile();
    // The sides take turns, so a drifting machine favours neither.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.push_back(interleave);
    int count = int(arguments.size());
    return runWithRatios(count, arguments.data(),
                         {{"Open/check:0/cold:0", "Open/check:1/cold:0"},
                          {"Open/check:0/cold:1", "Open/check:1/cold:1"},
                          {"OpenAndReadAll/check:0/cold:0", "OpenAndReadAll/check:1/cold:0"},
                          {"OpenAndReadAll/check:0/cold:1", "OpenAndReadAll/check:1/cold:1"}});
}
