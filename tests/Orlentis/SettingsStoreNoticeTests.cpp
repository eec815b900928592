#include "Orlentis/SettingsStoreNotice.h"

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
