#include "CameraProtect/UniFiProtectCameraCache.h"

#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace orlentis;

namespace {

UniFiProtectSystemRecord system(std::optional<QString> key = std::nullopt)
{
    UniFiProtectSystemRecord record;
    record.id = QUuid(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));
    record.host = QStringLiteral("Console.Local");
    record.port = 443;
    record.username = QStringLiteral("admin");
    record.password = QStringLiteral("pw");
    record.apiKey = key;
    return record;
}

UniFiProtectCameraCache::Entry entry(const UniFiProtectSystemRecord& record, QString cameraName)
{
    UniFiProtectCameraCache::Entry value;
    value.connection = UniFiProtectCameraCache::connectionFingerprint(record);
    value.listDate = nimbra::Date::fromSecondsSinceReferenceDate(8e8 + 0.25);
    value.streamDates.insert(QStringLiteral("cam1"), nimbra::Date::fromSecondsSinceReferenceDate(8e8));
    UniFiProtectCameraConfig camera;
    camera.id = QStringLiteral("cam1");
    camera.name = cameraName;
    value.bootstrap.cameras.append(camera);
    return value;
}

unsigned mode(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST(UniFiProtectCameraCache, SavesPrivatelyAndReadsBack)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/cache/Orlentis/UniFiProtectCameras");
    UniFiProtectCameraCache cache(folder);
    const auto record = system();
    cache.save(entry(record, QStringLiteral("First")), record.id);
    cache.save(entry(record, QStringLiteral("Second")), record.id);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b.json"});
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(cache.filePath(record.id)), 0600u);

    const auto read = cache.entry(record);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bootstrap.cameras.value(0).name, "Second");
    EXPECT_EQ(read->listDate, nimbra::Date::fromSecondsSinceReferenceDate(8e8 + 0.25));
    QFile file(cache.filePath(record.id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"listDate\":800000000.25"));
}

TEST(UniFiProtectCameraCache, ConnectionFingerprintDecidesUse)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/c");
    UniFiProtectCameraCache cache(folder);
    const auto keyed = system(QStringLiteral("K"));
    cache.save(entry(keyed, QStringLiteral("A")), keyed.id);
    EXPECT_TRUE(cache.entry(keyed));
    EXPECT_FALSE(cache.entry(system()));
    EXPECT_FALSE(cache.entry(system(QString())));

    auto lowerHost = keyed;
    lowerHost.host = QStringLiteral("console.local");
    EXPECT_EQ(UniFiProtectCameraCache::connectionFingerprint(lowerHost), UniFiProtectCameraCache::connectionFingerprint(keyed));
    auto otherUser = system();
    otherUser.username = QStringLiteral("Admin");
    EXPECT_NE(UniFiProtectCameraCache::connectionFingerprint(otherUser), UniFiProtectCameraCache::connectionFingerprint(system()));
    EXPECT_EQ(UniFiProtectCameraCache::connectionFingerprint(system(QString())), UniFiProtectCameraCache::connectionFingerprint(system()));
    EXPECT_EQ(UniFiProtectCameraCache::connectionFingerprint(keyed).size(), 64);
}

TEST(UniFiProtectCameraCache, UnusableFiles)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/c");
    UniFiProtectCameraCache cache(folder);
    const auto record = system();
    auto versioned = entry(record, QStringLiteral("A"));
    versioned.version = 2;
    test::LogCapture log;
    cache.save(versioned, record.id);
    EXPECT_FALSE(cache.entry(record));
    EXPECT_TRUE(log.containing(QStringLiteral("could not be read")).isEmpty());

    QJsonObject broken = entry(record, QStringLiteral("A")).toJson();
    broken.remove(QStringLiteral("streamDates"));
    QFile file(cache.filePath(record.id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(broken).toJson());
    file.close();
    EXPECT_FALSE(cache.entry(record));
    EXPECT_TRUE(!log.containing(QStringLiteral("Cached Protect cameras could not be read system=6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B")).isEmpty());
}

TEST(UniFiProtectCameraCache, PrunesOldFiles)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/p");
    QDir().mkpath(folder);
    const auto now = nimbra::Date::now();
    const auto touch = [&](const QString& name, double daysAgo) {
        QFile file(folder + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.close();
        const time_t when = time_t(now.secondsSince1970() - daysAgo * 86400);
        utimbuf times{when, when};
        ::utime(QFile::encodeName(file.fileName()).constData(), &times);
    };
    touch(QStringLiteral("old.json"), 31);
    touch(QStringLiteral(".hidden"), 31);
    touch(QStringLiteral("recent"), 29);
    UniFiProtectCameraCache cache(folder, now);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"recent"});
}
