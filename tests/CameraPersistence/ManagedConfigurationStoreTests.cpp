#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedConfigurationStore.h"
#include "CameraPersistence/ManagedSnapshotValidation.h"
#include "CameraPersistence/SpaceStore.h"

#include "ManagedTestSupport.h"
#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const SpaceID kSpace(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
using Step = ManagedConfigurationStore::Step;

struct Fixture {
    std::shared_ptr<OfflineDefaultsStore> defaults;
    ManagedConfigurationStore store;

    explicit Fixture(std::shared_ptr<OfflineDefaultsStore> over = std::make_shared<OfflineDefaultsStore>(freshDatabase()))
        : defaults(std::move(over))
        , store(defaults, kSpace)
    {
    }

    // Every managed and shared key of the Space with its bytes.
    QMap<QString, QByteArray> state() const
    {
        QMap<QString, QByteArray> keys;
        for (const QString& prefix : {store.keyPrefix(), SpaceStore::sharedPrefix(kSpace)}) {
            for (const QString& key : defaults->keys(prefix))
                keys.insert(key, defaults->rawData(key).value_or(QByteArray()));
        }
        return keys;
    }
    QStringList generations() const { return defaults->keys(store.generationPrefix()); }
    std::optional<QByteArray> shared(const QString& key) const
    {
        return defaults->rawData(SpaceStore::sharedPrefix(kSpace) + key);
    }
    QString text(const char* suffix) const
    {
        return QString::fromUtf8(defaults->rawData(store.keyPrefix() + QLatin1String(suffix)).value_or(""));
    }
    // The state of a completed commit of `document`.
    void expectCommitted(const QByteArray& document) const
    {
        const auto origin = store.origin();
        ASSERT_TRUE(origin);
        EXPECT_EQ(origin->wireSHA256, ManagedSnapshotValidation::wireSHA256(document));
        EXPECT_EQ(text("commit"), origin->generationID);
        EXPECT_EQ(text("projection"), origin->generationID);
        EXPECT_EQ(generations(), QStringList{store.generationPrefix() + origin->generationID});
        const auto snapshot = ManagedSnapshotValidation::snapshot(document);
        ASSERT_TRUE(snapshot);
        QStringList expected;
        for (const auto& entry : snapshot->entries) {
            expected.append(SpaceStore::sharedPrefix(kSpace) + entry.key);
            EXPECT_EQ(shared(entry.key), entry.data);
        }
        expected.sort();
        EXPECT_EQ(defaults->keys(SpaceStore::sharedPrefix(kSpace)), expected);
        EXPECT_TRUE(store.projectionIsIntact());
    }
};

const nimbra::Date kFirst = nimbra::Date::fromSecondsSinceReferenceDate(1000);
const nimbra::Date kLater = nimbra::Date::fromSecondsSinceReferenceDate(2000);

TEST(ManagedConfigurationStore, CommitsProjectsAndRecognizesTheSameConfiguration)
{
    Fixture f;
    // A shared key the document does not carry goes away with the projection.
    ASSERT_TRUE(f.defaults->setRawData("[]", SpaceStore::sharedPrefix(kSpace) + "library.folders.v1"));
    const QByteArray document = standardDocument();
    auto first = f.store.commit(document, "org", "url", kFirst);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->applied);
    f.expectCommitted(document);
    EXPECT_EQ(f.store.committedSnapshot(), ManagedSnapshotValidation::snapshot(document).value());

    // Same bytes, or other bytes of the same meaning: unchanged, nothing written.
    const auto before = f.state();
    const QByteArray reformatted = QJsonDocument::fromJson(document).toJson(QJsonDocument::Indented);
    for (const QByteArray& again : {document, reformatted}) {
        auto result = f.store.commit(again, "org", "url", kLater);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->applied);
        EXPECT_EQ(f.state(), before);
    }
    // Another organization, or a changed shared key, makes a new generation.
    auto other = f.store.commit(document, "org2", "url", kLater);
    ASSERT_TRUE(other && other->applied);
    EXPECT_NE(other->applied->generationID, first->applied->generationID);
    ASSERT_TRUE(f.defaults->setRawData("[]", SpaceStore::sharedPrefix(kSpace) + "camera.groups.v1"));
    EXPECT_FALSE(f.store.projectionIsIntact());
    auto restored = f.store.commit(document, "org2", "url", kLater);
    ASSERT_TRUE(restored && restored->applied);
    f.expectCommitted(document);

    // A refused document changes nothing.
    const auto committed = f.state();
    auto refused = f.store.commit(document + "x", "org3", "url", kLater);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ManagedConfigurationError::Kind::malformed);
    EXPECT_EQ(f.state(), committed);
}

TEST(ManagedConfigurationStore, RecoveryCompletesACommitStoppedAfterAnyStep)
{
    const QByteArray oldDocument = standardDocument();
    const QByteArray newDocument =
        document({{"camera.records.v1", json(QJsonArray{rtspCamera(kCameraB)})},
                  {"camera.groups.v1", json(QJsonArray{group(kGroupB, "Yard", {kCameraB})})}});
    for (const Step stop : {Step::generation, Step::pointer, Step::projection, Step::marker, Step::origin}) {
        Fixture f;
        ASSERT_TRUE(f.store.commit(oldDocument, "org", "url", kFirst));
        ManagedConfigurationStore interrupted = f.store;
        interrupted.setStepObserver([stop](Step step) { return step != stop; });
        ASSERT_FALSE(interrupted.commit(newDocument, "org", "url", kLater)) << int(stop);
        ASSERT_TRUE(f.store.recover());
        // Before the pointer the old configuration stays; from the pointer on the new one is in force.
        f.expectCommitted(stop == Step::generation ? oldDocument : newDocument);
    }
}

TEST(ManagedConfigurationStore, RecoveryKeepsAnUnreadablePointerAndRemovalEmptiesTheSpace)
{
    Fixture f;
    ASSERT_TRUE(f.store.commit(standardDocument(), "org", "url", kFirst));
    const QString generation = f.text("commit");
    ASSERT_TRUE(f.defaults->setRawData("{}", f.store.generationPrefix() + "OTHER"));
    ASSERT_TRUE(f.defaults->setRawData("not json", f.store.generationPrefix() + generation));
    ASSERT_TRUE(f.store.recover());
    EXPECT_EQ(f.text("commit"), generation);
    EXPECT_EQ(f.generations(), QStringList{f.store.generationPrefix() + generation});
    EXPECT_FALSE(f.store.committedSnapshot());

    // An empty pointer counts as none: every generation goes.
    ASSERT_TRUE(f.defaults->setRawData("", f.store.keyPrefix() + "commit"));
    ASSERT_TRUE(f.store.recover());
    EXPECT_TRUE(f.generations().isEmpty());

    const QString autoStart = SpaceStore{f.defaults, kSpace}.local(LibraryKeys::autoStartTarget()).name;
    ASSERT_TRUE(f.defaults->setRawData("null", autoStart));
    ASSERT_TRUE(f.store.removeManagedData());
    EXPECT_TRUE(f.state().isEmpty());
    EXPECT_FALSE(f.defaults->rawData(autoStart));
}

// A large document of `count` cameras whose passwords carry the letter, so that a mixture of
// two configurations shows.
QByteArray largeDocument(char letter, int count)
{
    QJsonArray cameras;
    for (int i = 0; i < count; ++i)
        cameras.append(rtspCamera(QStringLiteral("11111111-1111-4111-8111-%1").arg(i, 12, 10, QLatin1Char('0')),
                                  "rtsp://127.0.0.1:8554/a", QString(200, QLatin1Char(letter))));
    return document({{"camera.records.v1", json(cameras)}}, QString(QLatin1Char(letter)));
}

TEST(ManagedCommitCrash, KilledWhileCommittingLeavesOldOrNewAfterRecovery)
{
    const QString folder = temporaryHome() + QStringLiteral("/managed-crash");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/defaults.sqlite");
    const QByteArray documents[2] = {largeDocument('a', 3000), largeDocument('b', 3000)};
    for (int which = 0; which < 2; ++which) {
        QFile file(folder + QStringLiteral("/%1.json").arg(which));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(documents[which]);
    }
    for (int run = 0; run < 8; ++run) {
        QProcess child;
        child.start(QStringLiteral(MANAGED_COMMIT_LOOP_PATH),
                    {path, kSpace.rawValue, folder + QStringLiteral("/0.json"), folder + QStringLiteral("/1.json")});
        ASSERT_TRUE(child.waitForStarted());
        int committed = 0;
        while (committed < 1 + run % 3) {
            ASSERT_TRUE(child.waitForReadyRead(60'000)) << "the child stopped committing";
            while (child.canReadLine())
                committed += child.readLine().startsWith("committed") ? 1 : 0;
        }
        QThread::msleep(static_cast<unsigned long>((run * 37) % 200));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();

        auto db = DefaultsDatabase::open(path);
        ASSERT_TRUE(db);
        Fixture f(std::make_shared<OfflineDefaultsStore>(*db));
        ASSERT_TRUE(f.store.recover());
        const auto origin = f.store.origin();
        ASSERT_TRUE(origin);
        const int which = origin->wireSHA256 == ManagedSnapshotValidation::wireSHA256(documents[0]) ? 0 : 1;
        f.expectCommitted(documents[which]);
    }
}

} // namespace
