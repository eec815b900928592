#include "CameraPersistence/SpaceConfigurationBackup.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"

#include "StoreTestSupport.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

using namespace orlentis;

namespace {

constexpr qsizetype kEntryBytes = 50'000; // as the child writes them

QString integrityCheck(const QString& path)
{
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA integrity_check", [](void* out, int, char** values, char**) {
            *static_cast<QString*>(out) += QString::fromUtf8(values[0]);
            return 0;
        }, &result, nullptr);
    }
    sqlite3_close(db);
    return result;
}

// Which of the two configurations the shared tier holds: 'a', 'b', or '?' for a mixture.
char configurationIn(OfflineDefaultsStore& store, const QString& prefix)
{
    const QStringList keys = store.keys(prefix);
    if (keys.size() != 40)
        return '?';
    const QChar letter = keys.first().at(prefix.size());
    for (const QString& key : keys) {
        const auto data = store.rawData(key);
        if (key.at(prefix.size()) != letter || !data || *data != QByteArray(kEntryBytes, letter.toLatin1()))
            return '?';
    }
    return letter.toLatin1();
}

TEST(SnapshotCrash, KilledWhileApplyingLeavesOldOrNewWithItsBackup)
{
    const QString path = test::temporaryHome() + QStringLiteral("/config/Orlentis/crash.sqlite");
    const SpaceID spaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
    const QString prefix = SpaceStore::sharedPrefix(spaceID);
    for (int run = 0; run < 12; ++run) {
        QProcess child;
        child.start(QStringLiteral(APPLY_LOOP_PATH), {path, spaceID.rawValue});
        ASSERT_TRUE(child.waitForStarted());
        // Let it complete a varying number of rounds, then kill it in the middle of the next.
        int applied = 0;
        while (applied < 1 + run % 3) {
            ASSERT_TRUE(child.waitForReadyRead(60'000)) << "the child stopped applying";
            while (child.canReadLine())
                applied += child.readLine().startsWith("applied") ? 1 : 0;
        }
        // Spread the kill over a round (one takes a few hundred milliseconds) so that it lands in
        // the capture, the transaction and the commit on different runs.
        QThread::msleep(static_cast<unsigned long>((run * 23) % 240));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();

        ASSERT_EQ(integrityCheck(path), QStringLiteral("ok"));
        auto db = DefaultsDatabase::open(path);
        ASSERT_TRUE(db);
        OfflineDefaultsStore store(*db);
        const char current = configurationIn(store, prefix);
        ASSERT_NE(current, '?') << "run " << run;
        // The backup holds a whole configuration too (none before the first round finished).
        const auto backup = SpaceConfigurationBackup::load(store);
        ASSERT_TRUE(backup);
        EXPECT_EQ(backup->spaceID, spaceID);
        const auto& previous = backup->snapshot.entries;
        if (!previous.isEmpty()) {
            EXPECT_EQ(previous.size(), 40);
            const QChar letter = previous.first().key.at(0);
            for (const auto& entry : previous)
                EXPECT_EQ(entry.data, QByteArray(kEntryBytes, letter.toLatin1())) << entry.key.toStdString();
        }
    }
}

} // namespace
