#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/PlaybackPreferences.h"
#include "CameraPersistence/SpaceStore.h"

#include "StoreTestSupport.h"
#include "Support/FileSizeLimit.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QString kKey = QStringLiteral("Orlentis.playback.backgroundAudio.enabled.v1");

TEST(PlaybackPreferencesTest, FreshDatabaseStartsFalseAndSavedValueSurvivesANewInstance)
{
    const auto db = test::freshDatabase();
    const auto store = std::make_shared<OfflineDefaultsStore>(db);
    PlaybackPreferences preferences(store);
    EXPECT_FALSE(preferences.backgroundAudioEnabled());
    EXPECT_FALSE(db->dataValue(kKey).has_value());

    QList<bool> announced;
    QObject::connect(&preferences, &PlaybackPreferences::backgroundAudioEnabledChanged,
                     [&](bool enabled) { announced.append(enabled); });
    preferences.setBackgroundAudioEnabled(true);
    EXPECT_EQ(db->dataValue(kKey), QByteArray("true"));
    EXPECT_EQ(announced, QList<bool>{true});

    EXPECT_TRUE(PlaybackPreferences(std::make_shared<OfflineDefaultsStore>(db)).backgroundAudioEnabled());
}

// A change whose save failed is not kept: the stored value is published again (a switch that moved
// goes back), and why is said until a later change is saved.
TEST(PlaybackPreferencesTest, AChangeThatCouldNotBeSavedIsNotKeptAndSaysWhy)
{
    const auto db = test::freshDatabase();
    PlaybackPreferences preferences(std::make_shared<OfflineDefaultsStore>(db));
    QList<bool> announced;
    QObject::connect(&preferences, &PlaybackPreferences::backgroundAudioEnabledChanged,
                     [&](bool enabled) { announced.append(enabled); });
    {
        const test::FileSizeLimit full;
        preferences.setBackgroundAudioEnabled(true);
    }
    EXPECT_FALSE(preferences.backgroundAudioEnabled());
    EXPECT_EQ(announced, QList<bool>{false});
    EXPECT_EQ(preferences.saveError().value_or(QString()).toStdString(),
              "Background audio could not be turned on: the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
    EXPECT_FALSE(db->dataValue(kKey).has_value());

    preferences.setBackgroundAudioEnabled(true);
    EXPECT_TRUE(preferences.backgroundAudioEnabled());
    EXPECT_FALSE(preferences.saveError());
    EXPECT_EQ(db->dataValue(kKey), QByteArray("true"));
}

TEST(PlaybackPreferencesTest, SettingTheCurrentValueWritesNothing)
{
    const auto db = test::freshDatabase();
    PlaybackPreferences preferences(std::make_shared<OfflineDefaultsStore>(db));
    preferences.setBackgroundAudioEnabled(false);
    EXPECT_FALSE(db->dataValue(kKey).has_value());

    preferences.setBackgroundAudioEnabled(true);
    // A value written behind its back is not seen, and the same value is not written again.
    ASSERT_TRUE(db->setValue(kKey, DefaultsDatabase::Value::fromData("false")));
    preferences.setBackgroundAudioEnabled(true);
    EXPECT_EQ(db->dataValue(kKey), QByteArray("false"));
}

TEST(PlaybackPreferencesTest, UnreadableValueReadsFalseAndTheValueIgnoresSpaces)
{
    const auto db = test::freshDatabase();
    const auto store = std::make_shared<OfflineDefaultsStore>(db);
    ASSERT_TRUE(store->setRawData("\"yes\"", kKey));
    EXPECT_FALSE(PlaybackPreferences(store).backgroundAudioEnabled());
    EXPECT_EQ(store->quarantineKeys(LibraryKeys::backgroundAudioEnabled()).size(), 1);

    PlaybackPreferences(store).setBackgroundAudioEnabled(true);
    for (const char* id : {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", "3f2504e0-4f89-41d3-9a0c-0305e82c3302"}) {
        const SpaceStore space{store, SpaceID(QString::fromLatin1(id))};
        EXPECT_FALSE(space.hasValue(LibraryKeys::backgroundAudioEnabled(), SpaceTier::shared));
        EXPECT_FALSE(space.hasValue(LibraryKeys::backgroundAudioEnabled(), SpaceTier::local));
        EXPECT_TRUE(PlaybackPreferences(space.store).backgroundAudioEnabled());
    }
}

} // namespace
