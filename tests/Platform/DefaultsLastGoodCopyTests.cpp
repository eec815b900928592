#include "Platform/DefaultsLastGoodCopy.h"

#include "Platform/DefaultsDatabase.h"

#include "Support/SettingsFileConditions.h"
#include "Support/TestEnvironment.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QString kList = QStringLiteral("Orlentis.space.5C1D2E3F.camera.records.v1");

bool anyValueSound(const QString&, const DefaultsDatabase::Value&)
{
    return true;
}

// 120 small settings on several leaves and a 12,000-byte list on overflow pages, settled as a quit
// leaves the file; the rows it holds.
QMap<QString, QByteArray> writeSoundFile(const QString& path)
{
    QMap<QString, QByteArray> stored;
    auto db = DefaultsDatabase::open(path);
    if (!db)
        return stored;
    for (int index = 0; index < 120; ++index)
        stored.insert(QStringLiteral("Orlentis.key.%1").arg(index, 3, 10, QLatin1Char('0')), QByteArray::number(index).leftJustified(60, 'k'));
    QByteArray list(12000, 'c');
    list.replace(6000, 22, "Middle Overflow Marker");
    stored.insert(kList, list);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (!(*db)->setValue(it.key(), DefaultsDatabase::Value::fromData(it.value())))
            return {};
    }
    if (!(*db)->settleIntoFile())
        return {};
    return stored;
}

// The first leaf page of the settings table in the closed file; 0 when none is found.
int firstLeaf(const QString& path)
{
    int page = 0;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'defaults' AND pagetype = 'leaf' ORDER BY path", -1,
                              &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        page = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return page;
}

QMap<QString, QByteArray> rowsOf(DefaultsDatabase& db)
{
    QMap<QString, QByteArray> rows;
    for (const QString& key : db.keys().value_or(QStringList()))
        rows.insert(key, db.dataValue(key).value_or(QByteArray()));
    return rows;
}

} // namespace

// A launch that found the file sound keeps it beside it; a later damage of any kind then costs
// nothing of what the copy holds, and the copy is replaced neither by the damaged file nor by its mend.
// A row removed since the copy, on a page the damage did not touch, stays removed; where the damage
// leaves unknown which rows the file held, every row of the copy comes back, and that is told.
TEST(DefaultsLastGoodCopy, EveryRowADamagedFileCannotGiveComesFromTheCopy)
{
    enum class Removed { staysRemoved, mayBeBack, unchecked };
    const struct {
        const char* name;
        bool (*damage)(const QString& path);
        Removed removed; // the middle leaf's row removed after the copy
    } cases[] = {
        {"the first leaf written over", [](const QString& path) { return test::damagePage(path, firstLeaf(path)); }, Removed::staysRemoved},
        {"an overflow page of the list written over",
         [](const QString& path) { return test::damage(path, test::SettingsFileCondition::garbagePage, "Middle Overflow Marker"); },
         Removed::staysRemoved},
        // Which pages a cut leaves is the file's layout: the removed row may stand on one cut off.
        {"the file cut short", [](const QString& path) { return test::damage(path, test::SettingsFileCondition::truncated); },
         Removed::unchecked},
        {"the file cut to nothing", [](const QString& path) { return QFile::resize(path, 0); }, Removed::mayBeBack},
    };
    const QString removedKey = QStringLiteral("Orlentis.key.070");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryHome() + u'/' + QString::fromLatin1(c.name).replace(u' ', u'-');
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        const QMap<QString, QByteArray> stored = writeSoundFile(path);
        ASSERT_FALSE(stored.isEmpty());
        const QString copyPath = DefaultsLastGoodCopy::pathFor(path);
        {
            auto db = DefaultsDatabase::openChecked(path);
            ASSERT_TRUE(db);
            ASSERT_FALSE((*db)->damagedCopy());
            const auto kept = (*db)->keepLastGoodCopy(anyValueSound);
            ASSERT_TRUE(kept) << kept.error().toStdString();
            ASSERT_TRUE((*db)->remove(removedKey));
            ASSERT_TRUE((*db)->settleIntoFile());
        }
        ASSERT_NE(test::pageHolding(path, "Orlentis.key.069"), firstLeaf(path));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(copyPath).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_FALSE(QFileInfo::exists(copyPath + QStringLiteral("-wal")));
        const QByteArray copyBytes = test::fileBytes(copyPath);
        const QDateTime taken = QFileInfo(copyPath).lastModified();

        ASSERT_TRUE(c.damage(path));
        auto db = DefaultsDatabase::openChecked(path);
        ASSERT_TRUE(db);
        const auto& restored = (*db)->restoredFromCopy();
        ASSERT_TRUE(restored) << "what the damaged file cannot give comes from the copy";
        EXPECT_EQ(restored->taken, taken);
        EXPECT_FALSE(restored->keys.isEmpty());
        EXPECT_TRUE((*db)->unreadable().keys.isEmpty()) << (*db)->unreadable().keys.join(u' ').toStdString();
        EXPECT_FALSE((*db)->unreadable().unnamedRows);
        EXPECT_FALSE((*db)->unreadable().noneRead);
        // Every row the damage did not touch reads as stored; a list only partly read is the
        // store's to mend record by record, from the copy too.
        QMap<QString, QByteArray> rows = rowsOf(**db);
        const QStringList partial = (*db)->unreadable().partial;
        for (const QString& key : partial)
            rows.insert(key, stored.value(key));
        QMap<QString, QByteArray> expected = stored;
        if (c.removed == Removed::staysRemoved)
            expected.remove(removedKey);
        else if (c.removed == Removed::unchecked)
            rows.insert(removedKey, stored.value(removedKey));
        EXPECT_EQ(rows, expected);
        if (c.removed != Removed::unchecked) {
            EXPECT_EQ(restored->removedMayBeBack, c.removed == Removed::mayBeBack);
        }
        EXPECT_TRUE((*db)->lastGoodCopy()) << "the copy stays the answer to the damaged values the store finds";

        // Neither the damaged file nor its mend replaces the copy.
        EXPECT_FALSE((*db)->keepLastGoodCopy(anyValueSound));
        EXPECT_EQ(test::fileBytes(copyPath), copyBytes);
    }
}

// A value the store cannot read (bytes written over inside a page that reads sound) keeps the last
// copy as it was: a copy holds only what reads whole.
TEST(DefaultsLastGoodCopy, AFileWithAValueThatDoesNotReadIsNotKept)
{
    const QString path = test::temporaryHome() + QStringLiteral("/config/Orlentis/defaults.sqlite");
    ASSERT_FALSE(writeSoundFile(path).isEmpty());
    auto db = DefaultsDatabase::openChecked(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->keepLastGoodCopy(anyValueSound));
    const QByteArray before = test::fileBytes(DefaultsLastGoodCopy::pathFor(path));
    ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.key.000"), DefaultsDatabase::Value::fromData("written over")));
    EXPECT_FALSE((*db)->keepLastGoodCopy([](const QString&, const DefaultsDatabase::Value& value) { return value.bytes != "written over"; }));
    EXPECT_EQ(test::fileBytes(DefaultsLastGoodCopy::pathFor(path)), before);
    EXPECT_FALSE(QFileInfo::exists(DefaultsLastGoodCopy::pathFor(path) + QStringLiteral(".writing")));
}
