#pragma once

#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceStore.h"
#include "Models/CameraRecord.h"

#include "StoreTestSupport.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orlentis::test {

inline const SpaceID kCatalogSpace(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
inline const SpaceID kOtherCatalogSpace(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3302"));

template <typename T>
T finished(const QFuture<T>& future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// A stored RTSP camera record with a fresh identifier.
inline CameraRecord rtspCamera(const QString& name, const QString& endpoint = QStringLiteral("rtsp://127.0.0.1/stream"))
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = name;
    record.kind = CameraConnectionKind::rtsp;
    record.endpoint = endpoint;
    return record;
}

inline nimbra::Date at(double seconds)
{
    return nimbra::Date::fromSecondsSinceReferenceDate(seconds);
}

// A fresh database with a store over it, a manual clock and the write lock released afterwards.
class CatalogFixture : public ::testing::Test {
protected:
    void TearDown() override { ManagedSpaceWriteLock::engage(std::nullopt); }

    SpaceStore spaceStore(const SpaceID& space = kCatalogSpace) const { return SpaceStore{store, space}; }
    static QString sharedKey(const QString& baseName, const SpaceID& space = kCatalogSpace)
    {
        return QStringLiteral("Orlentis.space.") + space.rawValue + QLatin1Char('.') + baseName;
    }
    // The stored JSON read straight from the database, independent of any catalog.
    QJsonDocument storedDocument(const QString& key) const
    {
        return QJsonDocument::fromJson(db->dataValue(key).value_or(QByteArray()));
    }
    void storeRaw(const QString& key, const QByteArray& bytes)
    {
        ASSERT_TRUE(db->setValue(key, DefaultsDatabase::Value::fromData(bytes)));
    }
    template <typename Record>
    void storeRecords(const QString& key, const QList<Record>& records)
    {
        QJsonArray array;
        for (const Record& record : records)
            array.append(record.toJson());
        storeRaw(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
    }

    std::shared_ptr<DefaultsDatabase> db = freshDatabase();
    std::shared_ptr<OfflineDefaultsStore> store = std::make_shared<OfflineDefaultsStore>(db);
    std::shared_ptr<nimbra::ManualWallClock> clock = std::make_shared<nimbra::ManualWallClock>(at(1000));
};

} // namespace orlentis::test
