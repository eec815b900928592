#include "CameraPersistence/OfflineDefaultsStore.h"

#include "StoreTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <sqlite3.h>
#include <thread>

using namespace orlentis;

namespace {

struct Camera {
    QUuid id;
    QString name;

    QJsonObject toJson() const { return {{"id", nimbra::uuidText(id)}, {"name", name}}; }
    static nimbra::json::Decoded<Camera> fromJson(const QJsonObject& object)
    {
        auto id = nimbra::json::requiredUuid(object, u"id");
        if (!id)
            return std::unexpected(id.error());
        auto name = nimbra::json::requiredString(object, u"name");
        if (!name)
            return std::unexpected(name.error());
        return Camera{*id, *name};
    }
    bool operator==(const Camera&) const = default;
};

class OfflineDefaultsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = test::freshDatabase();
        clock = std::make_shared<nimbra::ManualWallClock>(nimbra::Date::fromSecondsSince1970(test::kTestEpoch1970 + 0.75));
        store = std::make_shared<OfflineDefaultsStore>(db, clock);
    }
    QString quarantineKey(const QString& base, qint64 n) const
    {
        return QStringLiteral("Orlentis.quarantine.") + base + QLatin1Char('.') + QString::number(n);
    }
    qint64 now() const { return qint64(test::kTestEpoch1970); }

    std::shared_ptr<DefaultsDatabase> db;
    std::shared_ptr<nimbra::ManualWallClock> clock;
    std::shared_ptr<OfflineDefaultsStore> store;
    test::LogCapture log{QStringLiteral("OfflineDefaults")};
};

TEST_F(OfflineDefaultsStoreTest, WritesSortedCompactJsonAndReadsItBack)
{
    const OfflineDefaultsKey<QList<Camera>> key(QStringLiteral("camera.records.v1"));
    const QList<Camera> cameras{{QUuid::fromString(u"6F1B1F8E-0000-4000-8000-000000000001"), QStringLiteral("a/b")}};
    ASSERT_TRUE(store->setSynchronously(cameras, key));
    EXPECT_EQ(db->dataValue(QStringLiteral("Orlentis.camera.records.v1")),
              QByteArray(R"([{"id":"6F1B1F8E-0000-4000-8000-000000000001","name":"a\/b"}])"));
    EXPECT_EQ(store->valueSynchronously(key), cameras);

    const OfflineDefaultsKey<bool> flag(QStringLiteral("menuBar.enabled.v1"), true);
    EXPECT_TRUE(store->valueSynchronously(flag));
    EXPECT_FALSE(store->hasValue(flag));
    ASSERT_TRUE(store->setSynchronously(false, flag));
    EXPECT_EQ(store->rawData(flag.name), QByteArray("false"));
    EXPECT_FALSE(store->valueSynchronously(flag));
    ASSERT_TRUE(store->remove(flag));
    EXPECT_TRUE(store->valueSynchronously(flag));
    EXPECT_TRUE(log.containing(QStringLiteral("Removed UserDefaults value key=Orlentis.menuBar.enabled.v1")).size() == 1);
}

TEST_F(OfflineDefaultsStoreTest, MissingValueReadsDefaultWithoutWritingOrLogging)
{
    const OfflineDefaultsKey<std::int64_t> key(QStringLiteral("missing.v1"), 42);
    EXPECT_EQ(store->valueSynchronously(key), 42);
    EXPECT_TRUE(store->keys(QStringLiteral("Orlentis.")).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(OfflineDefaultsStoreTest, UnencodableValueThrowsAndKeepsTheStoredDocument)
{
    const OfflineDefaultsKey<double> key(QStringLiteral("ratio.v1"));
    ASSERT_TRUE(store->setSynchronously(0.5, key));
    const auto result = store->setSynchronously(std::nan(""), key);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StoreError::Kind::encodingFailed);
    EXPECT_EQ(store->rawData(key.name), QByteArray("0.5"));
    EXPECT_EQ(log.containing(QStringLiteral("Failed to encode UserDefaults value key=Orlentis.ratio.v1")).size(), 1);
}

TEST_F(OfflineDefaultsStoreTest, UnreadableValueIsQuarantinedAndReadsDefault)
{
    const OfflineDefaultsKey<QList<Camera>> key(QStringLiteral("space.abc.camera.records.v1"));
    ASSERT_TRUE(store->setRawData("{not json", key.name));
    EXPECT_TRUE(store->valueSynchronously(key).isEmpty());
    // Once a copy of the file and the quarantine hold them, the bytes go: left in place, every
    // launch would find them damaged again.
    EXPECT_FALSE(store->rawData(key.name));
    const QString copy = quarantineKey(QStringLiteral("space.abc.camera.records.v1"), now());
    EXPECT_EQ(store->rawData(copy), QByteArray("{not json"));
    EXPECT_EQ(log.containing(QStringLiteral("Quarantined unreadable value key=space.abc.camera.records.v1 bytes=9 at=") + copy).size(), 1);

    // The same unreadable bytes met again are set aside once.
    ASSERT_TRUE(store->setRawData("{not json", key.name));
    EXPECT_TRUE(store->valueSynchronously(key).isEmpty());
    EXPECT_EQ(store->quarantineKeys(key), QStringList{copy});
    EXPECT_EQ(log.containing(QStringLiteral("is already quarantined at=") + copy).size(), 1);

    // Other unreadable bytes in the same second take the next number.
    ASSERT_TRUE(store->setRawData("{still not json", key.name));
    EXPECT_TRUE(store->valueSynchronously(key).isEmpty());
    EXPECT_EQ(store->quarantineKeys(key), (QStringList{copy, quarantineKey(QStringLiteral("space.abc.camera.records.v1"), now() + 1)}));
}

// A list damaged after a launch kept the file's last good copy: each record the damaged text still
// gives whole stays as it was changed since, the copy gives the others the damage may have held, a
// record removed since where the text is whole stays removed, and the mended list reads whole at
// the next launch.
TEST_F(OfflineDefaultsStoreTest, ADamagedListTakesFromTheLastGoodCopyOnlyTheRecordsItCannotGive)
{
    const OfflineDefaultsKey<QList<Camera>> key(QStringLiteral("space.abc.camera.records.v1"));
    const auto camera = [](int n, const QString& name) {
        return Camera{QUuid::fromString(QStringLiteral("6F1B1F8E-0000-4000-8000-00000000000%1").arg(n)), name};
    };
    ASSERT_TRUE(store->setSynchronously(QList<Camera>{camera(5, "Attic"), camera(1, "Door"), camera(2, "Yard"), camera(3, "Gate")}, key));
    ASSERT_TRUE(db->keepLastGoodCopy([](const QString&, const DefaultsDatabase::Value&) { return true; }));
    // Changed since the copy: one removed, one renamed, one added.
    const QList<Camera> now{camera(1, "Door"), camera(2, "Back Yard"), camera(3, "Gate"), camera(4, "Garage")};
    QByteArray text = *OfflineDefaultsStore::encode(now);
    text.replace(text.indexOf("Gate"), 4, "\xA5\xA5\xA5\xA5");
    ASSERT_TRUE(store->setRawData(text, key.name));

    const auto read = store->arrayReadSynchronously(key);
    EXPECT_EQ(read.elements, now);
    EXPECT_TRUE(read.complete);
    const auto restored = store->restoredFromCopy();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->keys, QStringList{key.name});
    EXPECT_FALSE(restored->removedMayBeBack);
    const auto damage = store->valueDamage();
    ASSERT_TRUE(damage) << "the damaged file is kept before the list is mended";
    EXPECT_TRUE(damage->values.isEmpty());

    const auto next = std::make_shared<OfflineDefaultsStore>(db, clock);
    EXPECT_EQ(next->arrayReadSynchronously(key).elements, now);
    EXPECT_FALSE(next->valueDamage()) << "the mended list reads whole";

    // Not one record read: where each stood is not known, so the copy gives them all, and says a
    // record removed since may be among them.
    ASSERT_TRUE(next->setRawData(QByteArray(text.size(), char(0xA5)), key.name));
    EXPECT_EQ(next->arrayReadSynchronously(key).elements.size(), 4);
    const auto whole = next->restoredFromCopy();
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->removedMayBeBack);
}

// A document of lists (the automations, the folders) written over inside one list: the copy gives
// the records the bytes touch, the damaged text the records and pairs changed since the copy, and
// a list the bytes did not touch is kept as it is now. A rule or a placement removed since the copy
// ("x", "k9") comes back only where damaged text lies at its place; where the whole text around it
// reads, it stays removed, and where its place cannot be told, the alert says it may be back.
TEST_F(OfflineDefaultsStoreTest, ADamagedDocumentTakesFromTheLastGoodCopyOnlyTheRecordsItCannotGive)
{
    const OfflineDefaultsKey<QJsonObject> key(QStringLiteral("space.abc.automation.config.v1"), {});
    const auto document = [](const char* json) { return nimbra::json::parse(QByteArray(json))->toObject(); };
    const char* const copiedText = R"({"rules":[{"id":"a","n":1},{"id":"x","n":9},{"id":"b","n":2}],"cameras":["k1","f1","k2","f1","k9","f1"]})";
    const QJsonObject copied = document(copiedText);
    const QJsonObject now = document(R"({"rules":[{"id":"a","n":1},{"id":"b","n":3},{"id":"c","n":4}],"cameras":["k1","f2","k2","f1","k3","f1"]})");
    const struct {
        const char* name;
        const char* over; // the text written over
        const char* read;
        bool removedMayBeBack;
    } cases[] = {
        {"a rule's record beside one removed since", R"("id":"a")",
         R"({"rules":[{"id":"a","n":1},{"id":"x","n":9},{"id":"b","n":3},{"id":"c","n":4}],"cameras":["k1","f2","k2","f1","k3","f1"]})",
         false},
        {"a rule's record away from one removed since", R"("id":"c")",
         R"({"rules":[{"id":"a","n":1},{"id":"b","n":3}],"cameras":["k1","f2","k2","f1","k3","f1"]})", false},
        {"a placement's folder", R"("f2")",
         R"({"rules":[{"id":"a","n":1},{"id":"b","n":3},{"id":"c","n":4}],"cameras":["k1","f1","k2","f1","k3","f1"]})", false},
        {"the name of the rules", R"("rules")",
         R"({"rules":[{"id":"a","n":1},{"id":"x","n":9},{"id":"b","n":2}],"cameras":["k1","f2","k2","f1","k3","f1"]})", true},
        {"the document's start", R"({"cameras")", copiedText, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = test::freshDatabase(QStringLiteral("document-%1.sqlite").arg(++number));
        ASSERT_TRUE(file);
        const auto writer = std::make_shared<OfflineDefaultsStore>(file, clock);
        ASSERT_TRUE(writer->setSynchronously(copied, key));
        ASSERT_TRUE(file->keepLastGoodCopy([](const QString&, const DefaultsDatabase::Value&) { return true; }));
        QByteArray text = *nimbra::json::write(now);
        const QByteArray over(c.over);
        ASSERT_GE(text.indexOf(over), 0);
        text.replace(text.indexOf(over), over.size(), QByteArray(over.size(), char(0xA5)));
        ASSERT_TRUE(writer->setRawData(text, key.name));
        EXPECT_EQ(writer->valueSynchronously(key), document(c.read));
        const auto restored = writer->restoredFromCopy();
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->keys, QStringList{key.name});
        EXPECT_EQ(restored->removedMayBeBack, c.removedMayBeBack);
    }
}

TEST_F(OfflineDefaultsStoreTest, QuarantineKeepsTheNewestCopiesAndIgnoresOtherSuffixes)
{
    const OfflineDefaultsKey<bool> key(QStringLiteral("flag.v1"));
    const QString prefix = QStringLiteral("Orlentis.quarantine.flag.v1.");
    for (const char* suffix : {"5", "7", "100", "abc", "+", "1e3", "", "x.9"})
        ASSERT_TRUE(store->setRawData("old", prefix + QLatin1String(suffix)));
    ASSERT_TRUE(store->setRawData("old", QStringLiteral("Orlentis.quarantine.flag.v1.extra.3")));
    ASSERT_TRUE(store->setRawData("\"text\"", key.name));

    EXPECT_TRUE(store->valueSynchronously(key) == false);
    const QString newest = prefix + QString::number(now());
    EXPECT_FALSE(store->rawData(prefix + QStringLiteral("5")));
    for (const char* suffix : {"7", "100", "abc", "+", "1e3", "", "x.9", "extra.3"})
        EXPECT_TRUE(store->rawData(prefix + QLatin1String(suffix))) << suffix;
    EXPECT_EQ(store->rawData(newest), QByteArray("\"text\""));
    EXPECT_EQ(log.containing(QStringLiteral("Removed old quarantine copy key=") + prefix + QStringLiteral("5")).size(), 1);
    EXPECT_TRUE(store->quarantineKeys(key).contains(prefix + QStringLiteral("abc")));

    // Numbers above the clock win: max(now, highest + 1), and negative numbers count too.
    const OfflineDefaultsKey<bool> other(QStringLiteral("other.v1"));
    const QString otherPrefix = QStringLiteral("Orlentis.quarantine.other.v1.");
    for (const QString& suffix : {QStringLiteral("-4"), QStringLiteral("+9"), QString::number(now() + 50)})
        ASSERT_TRUE(store->setRawData("old", otherPrefix + suffix));
    ASSERT_TRUE(store->setRawData("1", other.name));
    store->valueSynchronously(other);
    EXPECT_EQ(store->quarantineKeys(other),
              (QStringList{otherPrefix + QStringLiteral("+9"), otherPrefix + QString::number(now() + 50),
                           otherPrefix + QString::number(now() + 51)}));
}

TEST_F(OfflineDefaultsStoreTest, ListsLoseOnlyTheirUnreadableElements)
{
    const OfflineDefaultsKey<QList<Camera>> key(QStringLiteral("camera.records.v1"), {{QUuid(), QStringLiteral("default")}});
    const QByteArray stored = R"([{"id":"6F1B1F8E-0000-4000-8000-000000000001","name":"one"},{"id":"nope"},)"
                              R"({"id":"6F1B1F8E-0000-4000-8000-000000000003","name":"three","extra":1}])";
    ASSERT_TRUE(store->setRawData(stored, key.name));
    const auto cameras = store->arrayValueSynchronously(key);
    ASSERT_EQ(cameras.size(), 2);
    EXPECT_EQ(cameras[0].name, QStringLiteral("one"));
    EXPECT_EQ(cameras[1].name, QStringLiteral("three"));
    EXPECT_EQ(log.containing(QStringLiteral("Dropped unreadable element key=Orlentis.camera.records.v1 index=1: ")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("Loaded UserDefaults array key=Orlentis.camera.records.v1 kept=2 dropped=1; "
                                            "original bytes quarantined")).size(), 1);
    EXPECT_EQ(store->rawData(quarantineKey(QStringLiteral("camera.records.v1"), now())), stored);

    struct Case { QByteArray stored; qsizetype expectedCount; bool isDefault; };
    for (const Case& c : {Case{"[{\"id\":1},{}]", 0, false}, Case{"{\"id\":1}", 1, true}, Case{"[]", 0, false}}) {
        ASSERT_TRUE(store->setRawData(c.stored, key.name));
        const auto read = store->arrayValueSynchronously(key);
        EXPECT_EQ(read.size(), c.expectedCount) << c.stored.constData();
        EXPECT_EQ(read == key.defaultValue, c.isDefault) << c.stored.constData();
    }
}

TEST_F(OfflineDefaultsStoreTest, RawInterfaceAndPrefixListing)
{
    ASSERT_TRUE(store->setRawData(QByteArray("\x00\x01", 2), QStringLiteral("Orlentis.b")));
    ASSERT_TRUE(store->setRawData("x", QStringLiteral("Orlentis.a")));
    ASSERT_TRUE(store->setRawData("x", QStringLiteral("Other.a")));
    EXPECT_EQ(store->rawData(QStringLiteral("Orlentis.b")), QByteArray("\x00\x01", 2));
    EXPECT_EQ(log.containing(QStringLiteral("Stored raw UserDefaults value key=Orlentis.b bytes=2")).size(), 1);
    EXPECT_EQ(store->keys(QStringLiteral("Orlentis.")), (QStringList{QStringLiteral("Orlentis.a"), QStringLiteral("Orlentis.b")}));
    ASSERT_TRUE(store->removeRaw(QStringLiteral("Orlentis.a")));
    EXPECT_EQ(store->keys(QStringLiteral("Orlentis.")), QStringList{QStringLiteral("Orlentis.b")});

    // A value of another type written by other code is not data.
    ASSERT_TRUE(db->setValue(QStringLiteral("Orlentis.text"), DefaultsDatabase::Value::fromString(QStringLiteral("hi"))));
    EXPECT_FALSE(store->hasValue(OfflineDefaultsKey<QString>(QStringLiteral("text"))));
}

TEST_F(OfflineDefaultsStoreTest, WritesLandInCallOrderAndReadsBehindAWriteSeeIt)
{
    // The queue is held while the calls line up behind it, so their order is fixed whatever the
    // scheduler does: asynchronous calls are queued at the call, and the writer thread starts
    // only after them. Each write must be in the database before the next queued block runs.
    const OfflineDefaultsKey<QString> key(QStringLiteral("shared.v1"));
    test::QueueGate gate(*store);
    auto first = store->set(QStringLiteral("a"), key);
    auto readFirst = store->value(key);
    auto second = store->set(QStringLiteral("bb"), key);
    auto readSecond = store->value(key);
    std::thread writer([&] { EXPECT_TRUE(store->setSynchronously(QStringLiteral("ccc"), key)); });
    gate.release();

    EXPECT_EQ(QCoro::waitFor(readFirst), QStringLiteral("a"));
    EXPECT_EQ(QCoro::waitFor(readSecond), QStringLiteral("bb"));
    EXPECT_TRUE(QCoro::waitFor(first));
    EXPECT_TRUE(QCoro::waitFor(second));
    writer.join();
    gate.finish();
    EXPECT_EQ(db->dataValue(key.name), QByteArray("\"ccc\""));
    QStringList sizes;
    for (const QString& line : log.containing(QStringLiteral("Stored UserDefaults value key=Orlentis.shared.v1")))
        sizes.append(line.section(QStringLiteral("bytes="), 1));
    EXPECT_EQ(sizes, (QStringList{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}));
}

TEST_F(OfflineDefaultsStoreTest, DatabaseFailuresAreReportedNotSwallowed)
{
    // Another connection holds the write lock for longer than the store waits.
    db->setBusyTimeout(std::chrono::milliseconds(50));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db->path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const OfflineDefaultsKey<bool> key(QStringLiteral("flag.v1"));
    const auto result = store->setSynchronously(true, key);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().orlentisError().errorCase(), OrlentisError::Case::persistenceWriteFailed);
    EXPECT_EQ(result.error().message(),
              QStringLiteral("Failed to write Orlentis.flag.v1: The settings could not be saved because the database stayed locked."));
    EXPECT_FALSE(store->hasValue(key));
}

} // namespace
