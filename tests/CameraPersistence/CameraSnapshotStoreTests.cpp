#include "CameraPersistence/BinaryPropertyList.h"
#include "CameraPersistence/CameraSnapshotStore.h"

#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orlentis;

namespace {

const QUuid kCamera = QUuid::fromString(u"0A1B2C3D-0000-4000-8000-00000000CA01");
const QUuid kOther = QUuid::fromString(u"0A1B2C3D-0000-4000-8000-00000000CA02");

nimbra::Date at(double seconds)
{
    return nimbra::Date::fromSecondsSinceReferenceDate(seconds);
}

CameraSnapshot picture(qsizetype size, double capturedAt, char fill = 'j')
{
    return CameraSnapshot(QByteArray(size, fill), at(capturedAt));
}

class CameraSnapshotStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&store, &CameraSnapshotStore::snapshotChanged, &store,
                         [this](const QUuid& id, const std::optional<CameraSnapshot>& snapshot) {
                             changes.append({id, snapshot ? std::optional(snapshot->capturedAt()) : std::nullopt});
                         });
    }

    // Waits for the change a save of `kOther` announces: every change called before it has been
    // announced by then, so what `changes` lacks was never announced.
    void settle()
    {
        store.save(picture(1, 1e6 + ++settled), kOther);
        ASSERT_TRUE(test::waitUntil([&] { return !changes.isEmpty() && changes.last().first == kOther; }));
        changes.removeLast();
    }

    using Change = std::pair<QUuid, std::optional<nimbra::Date>>;

    QString directory = test::temporaryHome() + QStringLiteral("/cache/Orlentis/CameraSnapshots");
    CameraSnapshotStore store{directory};
    QList<Change> changes;
    int settled = 0;
    test::LogCapture log{QStringLiteral("CameraSnapshots")};
};

TEST_F(CameraSnapshotStoreTest, FoldersFollowTheCachesFolder)
{
    qputenv("XDG_CACHE_HOME", "/var/cache-test");
    EXPECT_EQ(CameraSnapshotStore::defaultDirectory(), "/var/cache-test/Orlentis/CameraSnapshots");
    EXPECT_EQ(CameraSnapshotStore::groupsDirectory(), "/var/cache-test/Orlentis/GroupSnapshots");
    qputenv("XDG_CACHE_HOME", "relative");
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(CameraSnapshotStore().directory(), "/home/someone/.cache/Orlentis/CameraSnapshots");
    EXPECT_EQ(store.filePath(kCamera), directory + "/0A1B2C3D-0000-4000-8000-00000000CA01.snapshot");
}

TEST_F(CameraSnapshotStoreTest, FirstSaveCreatesPrivateFolderAndFile)
{
    EXPECT_FALSE(QFileInfo::exists(directory));
    EXPECT_EQ(store.snapshot(kCamera), std::nullopt);
    store.save(picture(10, 100), kCamera);
    const auto stored = store.snapshot(kCamera);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->jpegData(), QByteArray(10, 'j'));
    EXPECT_EQ(stored->capturedAt(), at(100));

    // Owner, group and other bits only.
    const auto mode = [](const QString& path) { return int(QFileInfo(path).permissions()) & 0x7077; };
    EXPECT_EQ(mode(directory), 0x7000);
    EXPECT_EQ(mode(directory + "/.."), 0x7000);
    EXPECT_EQ(mode(store.filePath(kCamera)), 0x6000);
    EXPECT_EQ(QDir(directory).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(store.filePath(kCamera)).fileName()});
}

TEST_F(CameraSnapshotStoreTest, PictureSizeLimits)
{
    const struct {
        qsizetype size;
        bool stored;
    } cases[] = {{0, false}, {1, true}, {CameraSnapshotStore::kMaximumJpegBytes, true},
                 {CameraSnapshotStore::kMaximumJpegBytes + 1, false}};
    double time = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        store.save(picture(c.size, ++time, 'x'), kCamera);
        const auto stored = store.snapshot(kCamera);
        EXPECT_EQ(stored && stored->capturedAt() == at(time), c.stored);
        if (c.stored) {
            EXPECT_EQ(stored->jpegData().size(), c.size);
        }
    }
    settle();
    EXPECT_EQ(changes, (QList<Change>{{kCamera, at(12)}, {kCamera, at(13)}}));
}

TEST_F(CameraSnapshotStoreTest, OnlyANewerPictureReplacesTheStoredOne)
{
    store.save(picture(3, 100, 'a'), kCamera);
    store.save(picture(3, 100, 'b'), kCamera);
    store.save(picture(3, 99, 'c'), kCamera);
    EXPECT_EQ(store.snapshot(kCamera)->jpegData(), "aaa");
    store.save(picture(3, 100.5, 'd'), kCamera);
    EXPECT_EQ(store.snapshot(kCamera)->jpegData(), "ddd");
    settle();
    EXPECT_EQ(changes, (QList<Change>{{kCamera, at(100)}, {kCamera, at(100.5)}}));
}

TEST_F(CameraSnapshotStoreTest, RemovalRefusesTheItemUntilItIsReinstated)
{
    store.save(picture(4, 1), kCamera);
    store.remove(kCamera);
    EXPECT_FALSE(QFileInfo::exists(store.filePath(kCamera)));
    store.save(picture(4, 2), kCamera);
    EXPECT_EQ(store.snapshot(kCamera), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(store.filePath(kCamera)));

    // A file of that name appearing later is not read either.
    QFile file(store.filePath(kCamera));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BinaryPropertyList::encode({{"jpegData", QByteArray("x")}, {"capturedAt", at(3)}}));
    file.close();
    EXPECT_EQ(store.snapshot(kCamera), std::nullopt);

    // Back in the library (a restore or a sync): pictures are taken again.
    store.reinstate(kCamera);
    EXPECT_EQ(store.snapshot(kCamera)->capturedAt(), at(3));
    store.save(picture(4, 5), kCamera);
    EXPECT_EQ(store.snapshot(kCamera)->capturedAt(), at(5));

    settle();
    EXPECT_EQ(changes, (QList<Change>{{kCamera, at(1)}, {kCamera, std::nullopt}, {kCamera, at(5)}}));
}

TEST_F(CameraSnapshotStoreTest, RemovingAnItemWithoutFileStillAnnouncesNoPicture)
{
    store.remove(kCamera);
    settle();
    EXPECT_EQ(changes, (QList<Change>{{kCamera, std::nullopt}}));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(CameraSnapshotStoreTest, AsyncReadGivesTheCurrentPictureOrNone)
{
    bool done = false;
    std::optional<CameraSnapshot> first = picture(1, 1);
    store.snapshotAsync(kCamera).then(&store, [&](const std::optional<CameraSnapshot>& value) {
        first = value;
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(first, std::nullopt);

    store.save(picture(2, 7), kCamera);
    EXPECT_EQ(store.snapshotAsync(kCamera).result()->capturedAt(), at(7));
}

TEST_F(CameraSnapshotStoreTest, CorruptOrOversizedFileReadsAsNothingAndIsReplaced)
{
    ASSERT_TRUE(QDir().mkpath(directory));
    const QByteArray valid = BinaryPropertyList::encode({{"jpegData", QByteArray("jpeg")}, {"capturedAt", at(50)}});
    const QByteArray cases[] = {
        "garbage",
        valid.first(valid.size() - 1),
        BinaryPropertyList::encode({{"jpegData", QStringLiteral("text")}, {"capturedAt", at(50)}}),
        BinaryPropertyList::encode({{"jpegData", QByteArray("jpeg")}}),
        // Well formed, but larger than any picture the store writes.
        BinaryPropertyList::encode({{"jpegData", QByteArray(CameraSnapshotStore::kMaximumJpegBytes + 4096, 'j')},
                                    {"capturedAt", at(50)}}),
    };
    for (const QByteArray& bytes : cases) {
        QFile file(store.filePath(kCamera));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_EQ(store.snapshot(kCamera), std::nullopt);
    }
    // An unreadable file does not hold back an older picture.
    store.save(picture(2, 1), kCamera);
    EXPECT_EQ(store.snapshot(kCamera)->capturedAt(), at(1));
}

TEST_F(CameraSnapshotStoreTest, OnlyRegularFilesAreReadSoAFifoCannotBlockTheQueue)
{
    ASSERT_TRUE(QDir().mkpath(directory));
    const QByteArray fifoPath = QFile::encodeName(store.filePath(kCamera));
    ASSERT_EQ(::mkfifo(fifoPath.constData(), 0600), 0);
    // A link to a valid picture elsewhere is not followed either.
    const QString elsewhere = test::temporaryHome() + QStringLiteral("/elsewhere.plist");
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(BinaryPropertyList::encode({{"jpegData", QByteArray("jpeg")}, {"capturedAt", at(50)}}));
    }
    ASSERT_TRUE(QFile::link(elsewhere, store.filePath(kOther)));

    std::atomic<bool> done = false;
    std::optional<CameraSnapshot> read = picture(1, 1);
    store.snapshotAsync(kCamera).then(QtFuture::Launch::Sync, [&](const std::optional<CameraSnapshot>& value) {
        read = value;
        done = true;
    });
    const bool answered = test::waitUntil([&] { return done.load(); }, 3000);
    if (!answered) {
        // Free the queue blocked in open() so the failure is reported instead of hanging.
        const int writer = ::open(fifoPath.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        test::waitUntil([&] { return done.load(); });
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(read, std::nullopt);
    EXPECT_EQ(store.snapshot(kOther), std::nullopt);

    // A save still replaces what stood there with a real file.
    store.save(picture(2, 1), kCamera);
    EXPECT_EQ(store.snapshot(kCamera)->capturedAt(), at(1));
    EXPECT_TRUE(QFileInfo(store.filePath(kCamera)).isFile());
}

TEST_F(CameraSnapshotStoreTest, FolderThatCannotBeMadeIsLoggedAndLeavesNoFile)
{
    const QString blocked = test::temporaryHome() + "/blocked";
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CameraSnapshotStore broken(blocked + "/CameraSnapshots");
    bool announced = false;
    QObject::connect(&broken, &CameraSnapshotStore::snapshotChanged, &broken, [&] { announced = true; });
    broken.save(picture(1, 1), kCamera);
    EXPECT_EQ(broken.snapshot(kCamera), std::nullopt);
    const QStringList lines = log.containing("Could not save camera snapshot camera=0A1B2C3D-0000-4000-8000-00000000CA01: ");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains("domain=NSPOSIXErrorDomain code=20")) << lines.first().toStdString();
    QCoreApplication::processEvents();
    EXPECT_FALSE(announced);
}

TEST_F(CameraSnapshotStoreTest, PlistlibReadsTheStoredFile)
{
    QByteArray jpeg("\xff\xd8\xff\xe0 tiny jpeg \xff\xd9");
    store.save(CameraSnapshot(jpeg, at(789000123.5)), kCamera);
    ASSERT_TRUE(store.snapshot(kCamera));

    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import plistlib,sys,datetime\n"
                  "p = plistlib.load(open(sys.argv[1], 'rb'))\n"
                  "assert sorted(p) == ['capturedAt', 'jpegData'], p\n"
                  "print(p['jpegData'].hex(), (p['capturedAt'] - datetime.datetime(2001,1,1)).total_seconds())",
                  store.filePath(kCamera)});
    ASSERT_TRUE(python.waitForFinished());
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), jpeg.toHex() + " 789000123.5");
}

} // namespace
