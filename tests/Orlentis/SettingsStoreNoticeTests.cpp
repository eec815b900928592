#include "Orlentis/SettingsStoreNotice.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "Support/SettingsFileConditions.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orlentis;

// What a damaged file's alert says it could not read: the lists a person knows by name, once
// whatever Space they were in, the rest counted, and rows whose keys were lost with them.
TEST(SettingsStoreNotice, SaysWhatCouldNotBeReadInAPersonsWords)
{
    const QString space = QStringLiteral("Orlentis.space.A3ADD4DB-9CDE-4570-8A35-A2D7FA941E4E.");
    const QString other = QStringLiteral("Orlentis.space.5C1D2E3F-0000-4000-8000-000000000001.");
    const struct {
        QStringList keys;
        bool unnamedRows;
        const char* said;
        QStringList lostLists = {}; // lists the file's other rows show went with the unnamed rows
        QStringList partial = {};
        QStringList counted = {}; // said with their counts elsewhere
    } cases[] = {
        {{}, false, ""},
        {{space + QStringLiteral("camera.records.v1")}, false, "What could not be read is left out: the camera list."},
        {{space + QStringLiteral("camera.records.v1"), other + QStringLiteral("camera.records.v1"), space + QStringLiteral("camera.groups.v1"),
          QStringLiteral("Orlentis.mainWindow.frame.v1"), QStringLiteral("Orlentis.fileLoggingEnabled")},
         true,
         "What could not be read is left out: the camera list, the camera groups, 2 other settings and some more settings, whose "
         "names could not be read either."},
        {{QStringLiteral("Orlentis.mainWindow.frame.v1")}, false, "What could not be read is left out: 1 other setting."},
        {{}, true, "What could not be read is left out: some settings, whose names could not be read either."},
        {{},
         true,
         "What could not be read is left out: the camera list, the list of Spaces and some more settings, whose names could not be "
         "read either.",
         {space + QStringLiteral("camera.records.v1"), QStringLiteral("Orlentis.spaces.v1")}},
        {{space + QStringLiteral("camera.records.v1")}, false, "What could not be read is left out: the camera list.",
         {space + QStringLiteral("camera.records.v1")}},
        {{}, false, "", {}, {space + QStringLiteral("camera.records.v1")}, {space + QStringLiteral("camera.records.v1")}},
        {{}, false, "What could not be read is left out: part of the camera groups.", {},
         {space + QStringLiteral("camera.groups.v1"), space + QStringLiteral("camera.records.v1")}, {space + QStringLiteral("camera.records.v1")}},
    };
    for (const auto& c : cases) {
        DefaultsDatabase::Unreadable unreadable;
        unreadable.keys = c.keys;
        unreadable.unnamedRows = c.unnamedRows;
        unreadable.partial = c.partial;
        EXPECT_EQ(SettingsStoreNotice::unreadableSentence(unreadable, c.lostLists, c.counted), QString::fromUtf8(c.said));
    }
}

// A launch's alert over a file that is not damaged itself, or that cannot be written: another
// file's log left out beside a sound file is not called damage, and a file read only still says
// the log it left out and the damaged list with the copy that holds it.
TEST(SettingsStoreNotice, SaysALogLeftOutAndADamagedListAlsoWhereTheFileIsReadOnly)
{
    const struct {
        const char* name;
        bool readOnly;
        bool foreignLog;
        bool damagedList; // bytes written over inside one camera of the list
        const char* title;
        QStringList said;
        bool lastGoodCopy = false; // kept by a sound launch before the damage
    } cases[] = {
        {"another file's log beside a sound file", false, true, false, "A Log of Another Settings File Was Left Out",
         {QStringLiteral("belongs to another settings file, so it is left out")}},
        {"read only, another file's log beside it", true, true, false, "Your Settings Cannot Be Saved",
         {QStringLiteral("belongs to another settings file, so it is left out"), QStringLiteral("not to write it")}},
        {"read only, the camera list damaged", true, false, true, "Your Settings Cannot Be Saved",
         {QStringLiteral("A copy of it as it was is kept at "), QStringLiteral("part of the camera list"), QStringLiteral("not to write it")}},
        {"another file's log beside a camera list the last good copy gives back", false, true, true, "Your Settings File Is Damaged",
         {QStringLiteral("belongs to another settings file, so it is left out"), QStringLiteral("restored from the copy of ")},
         true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryHome() + QStringLiteral("/notice-%1").arg(++number);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        {
            auto db = DefaultsDatabase::openChecked(path);
            ASSERT_TRUE(db);
            auto store = std::make_shared<OfflineDefaultsStore>(*db);
            CameraCatalog catalog(SpaceStore{store, test::kCatalogSpace}, nullptr);
            for (int index = 0; index < 12; ++index)
                ASSERT_TRUE(test::finished(catalog.upsert(test::rtspCamera(QStringLiteral("Camera %1").arg(index, 2, 10, QLatin1Char('0')),
                                                                           QStringLiteral("rtsp://127.0.0.1/") + QString(200, u'p')))));
            if (c.lastGoodCopy)
                store->keepLastGoodCopy();
            store->settleIntoFile();
        }
        if (c.foreignLog) {
            auto other = DefaultsDatabase::open(folder + QStringLiteral("/other/defaults.sqlite"));
            ASSERT_TRUE(other);
            ASSERT_TRUE((*other)->setValue(QStringLiteral("Orlentis.other"), DefaultsDatabase::Value::fromString(QStringLiteral("other"))));
            ASSERT_TRUE(QFile::copy((*other)->path() + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
        }
        if (c.damagedList) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const qsizetype at = file.readAll().indexOf("Camera 05");
            ASSERT_GT(at, 0);
            ASSERT_TRUE(file.seek(at) && file.write(QByteArray(16, char(0xA5))) == 16);
        }
        std::optional<test::ReadOnlyFile> mode;
        if (c.readOnly)
            mode.emplace(path);
        auto db = DefaultsDatabase::openChecked(path);
        ASSERT_TRUE(db) << db.error().sentence.toStdString();
        auto store = std::make_shared<OfflineDefaultsStore>(*db);
        CameraCatalog catalog(SpaceStore{store, test::kCatalogSpace}, nullptr);
        EXPECT_EQ(catalog.cameras().size(), c.damagedList && !c.lastGoodCopy ? 11 : 12) << "what can be read is shown";
        const auto notice = SettingsStoreNotice::forStore(*store);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, QString::fromUtf8(c.title));
        for (const QString& part : c.said)
            EXPECT_TRUE(notice->message.contains(part)) << part.toStdString() << " in " << notice->message.toStdString();
        if (const auto damage = store->valueDamage()) {
            EXPECT_TRUE(notice->message.contains(QDir::toNativeSeparators(damage->copy))) << "the copy made is the one named";
        }
        QStringList copies = QDir(folder).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files);
        copies.removeIf([](const QString& name) { return name.endsWith(QStringLiteral("-wal")) || name.endsWith(QStringLiteral("-log-owner")); });
        EXPECT_EQ(copies.size(), (c.foreignLog && !c.readOnly) || c.damagedList ? 1 : 0) << copies.join(u' ').toStdString();
    }
}

// The leaf holding the list of Spaces lost: where more than one Space is made again from its own
// settings, the alert says which is shown, since their names and the one in use went with the list.
TEST(SettingsStoreNotice, SaysWhichSpaceIsShownWhereSeveralAreMadeAgain)
{
    const struct {
        const char* name;
        SettingsStoreNotice::Spaces spaces;
        const char* said; // nothing: no word of the Spaces
    } cases[] = {
        {"two Spaces made again", {{QStringLiteral("Home"), QStringLiteral("Home 2")}, QStringLiteral("Home")},
         "The Spaces are made again from their own settings, as Home and Home 2, and Home is shown."},
        {"one Space made again", {{QStringLiteral("Home")}, QStringLiteral("Home")}, nullptr},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::temporaryHome() + QStringLiteral("/spaces-%1/defaults.sqlite").arg(++number);
        {
            auto db = DefaultsDatabase::open(path);
            ASSERT_TRUE(db);
            for (const char* space : {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", "3f2504e0-4f89-41d3-9a0c-0305e82c3302"}) {
                for (int index = 0; index < 40; ++index)
                    ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.space.%1.setting.%2").arg(QLatin1String(space)).arg(index),
                                                DefaultsDatabase::Value::fromData(QByteArray(100, 's'))));
            }
            ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.spaces.v1"), DefaultsDatabase::Value::fromData("[]")));
            ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.spaces.active.v1"), DefaultsDatabase::Value::fromData("null")));
            ASSERT_TRUE((*db)->settleIntoFile());
        }
        ASSERT_TRUE(test::damagePage(path, test::pageHolding(path, "Orlentis.spaces.v1")));
        auto db = DefaultsDatabase::openChecked(path);
        ASSERT_TRUE(db) << db.error().sentence.toStdString();
        OfflineDefaultsStore store(*db);
        ASSERT_TRUE(store.lostLists().contains(QStringLiteral("Orlentis.spaces.v1")));
        const auto notice = SettingsStoreNotice::forStore(store, c.spaces);
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->message.contains(QStringLiteral("the list of Spaces"))) << notice->message.toStdString();
        if (c.said) {
            EXPECT_TRUE(notice->message.contains(QString::fromUtf8(c.said))) << notice->message.toStdString();
        } else {
            EXPECT_FALSE(notice->message.contains(QStringLiteral("made again"))) << notice->message.toStdString();
        }
    }
}
