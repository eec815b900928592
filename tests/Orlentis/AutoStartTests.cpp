#include "Orlentis/AutoStartController.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"

#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/SettingsFileConditions.h"
#include "Support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

using TimePoint = AutoStartController::TimePoint;
const TimePoint T0{std::chrono::hours(10)};

TEST(AutoStartControllerTest, FirstActivationAsksOnceEvenAfterAnEarlyBackground)
{
    AutoStartController controller;
    controller.scenePhaseChanged(ScenePhase::background, T0);
    controller.scenePhaseChanged(ScenePhase::active, T0 + 5s);
    EXPECT_TRUE(controller.requestID());
    EXPECT_FALSE(controller.backgroundAt());
    const auto first = controller.requestID();
    controller.scenePhaseChanged(ScenePhase::active, T0 + 6s);
    EXPECT_EQ(controller.requestID(), first) << "active twice in a row changes nothing";
}

TEST(AutoStartControllerTest, ComingBackAfterFiveMinutesInTheBackground)
{
    struct Case {
        const char* name;
        std::vector<std::pair<ScenePhase, std::chrono::seconds>> steps; // after the first activation at T0
        bool asks;
    };
    const Case cases[] = {
        {"299 s", {{ScenePhase::background, 0s}, {ScenePhase::active, 299s}}, false},
        {"300 s", {{ScenePhase::background, 0s}, {ScenePhase::active, 300s}}, true},
        {"first background time counts",
         {{ScenePhase::background, 0s}, {ScenePhase::inactive, 50s}, {ScenePhase::background, 100s}, {ScenePhase::active, 300s}},
         true},
        {"inactive for an hour", {{ScenePhase::inactive, 0s}, {ScenePhase::active, 3600s}}, false},
    };
    for (const auto& testCase : cases) {
        AutoStartController controller;
        controller.scenePhaseChanged(ScenePhase::active, T0);
        ASSERT_TRUE(controller.consumeRequest(*controller.requestID()));
        for (const auto& [phase, offset] : testCase.steps)
            controller.scenePhaseChanged(phase, T0 + offset);
        EXPECT_EQ(controller.requestID().has_value(), testCase.asks) << testCase.name;
    }
}

TEST(AutoStartControllerTest, ConsumingARequest)
{
    AutoStartController controller;
    controller.scenePhaseChanged(ScenePhase::active, T0);
    const QUuid request = *controller.requestID();
    controller.scenePhaseChanged(ScenePhase::inactive, T0 + 1s);
    EXPECT_FALSE(controller.consumeRequest(request)) << "not while inactive";
    EXPECT_EQ(controller.requestID(), request);
    EXPECT_FALSE(controller.consumeRequest(QUuid::createUuid()));
    controller.scenePhaseChanged(ScenePhase::active, T0 + 2s);
    EXPECT_EQ(controller.requestID(), request) << "no new request for a short absence";
    EXPECT_TRUE(controller.consumeRequest(request));
    EXPECT_FALSE(controller.consumeRequest(request)) << "a request is served once";
}

TEST(AutoStartControllerTest, ANewerRequestReplacesAPendingOne)
{
    AutoStartController controller;
    controller.scenePhaseChanged(ScenePhase::active, T0);
    const QUuid older = *controller.requestID();
    controller.scenePhaseChanged(ScenePhase::background, T0 + 1s);
    controller.scenePhaseChanged(ScenePhase::active, T0 + 400s);
    ASSERT_TRUE(controller.requestID());
    EXPECT_NE(*controller.requestID(), older);
    EXPECT_FALSE(controller.consumeRequest(older)) << "only the newer one opens";
    EXPECT_TRUE(controller.consumeRequest(*controller.requestID()));
}

class AutoStartPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = *DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
        m_store = std::make_shared<OfflineDefaultsStore>(m_db);
    }
    SpaceStore space(const char* id) const { return SpaceStore{m_store, SpaceID{QString::fromLatin1(id)}}; }
    std::shared_ptr<DefaultsDatabase> m_db;
    std::shared_ptr<OfflineDefaultsStore> m_store;
};

TEST_F(AutoStartPreferencesTest, SavesPerSpaceLocallyAndRebindsWithoutWriting)
{
    const auto group = AutoStartTarget::group(QUuid::createUuid());
    AutoStartPreferences preferences(space("a"));
    QSignalSpy changes(&preferences, &AutoStartPreferences::targetChanged);
    preferences.setTarget(group);
    preferences.setTarget(group);
    EXPECT_EQ(changes.count(), 1) << "the same value again notifies nobody";
    EXPECT_EQ(space("a").valueSynchronously(LibraryKeys::autoStartTarget(), SpaceTier::local), group);
    EXPECT_FALSE(space("a").hasValue(LibraryKeys::autoStartTarget(), SpaceTier::shared)) << "kept on this device only";

    preferences.rebind(space("b"));
    EXPECT_EQ(preferences.target(), std::nullopt);
    EXPECT_FALSE(space("b").hasValue(LibraryKeys::autoStartTarget(), SpaceTier::local)) << "a rebind writes nothing";
    EXPECT_EQ(space("a").valueSynchronously(LibraryKeys::autoStartTarget(), SpaceTier::local), group)
        << "the previous Space keeps its choice";
    preferences.rebind(space("a"));
    EXPECT_EQ(preferences.target(), group);

    preferences.setTarget(std::nullopt);
    EXPECT_TRUE(space("a").hasValue(LibraryKeys::autoStartTarget(), SpaceTier::local)) << "stored as null, not removed";
    EXPECT_EQ(AutoStartPreferences(space("a")).target(), std::nullopt);
}

// A choice whose save failed is not kept, is said, and is not saved later with another.
TEST_F(AutoStartPreferencesTest, AChoiceThatCouldNotBeSavedIsNotKept)
{
    const auto group = AutoStartTarget::group(QUuid::createUuid());
    const auto camera = AutoStartTarget::camera(QUuid::createUuid());
    AutoStartPreferences preferences(space("a"));
    QSignalSpy changes(&preferences, &AutoStartPreferences::targetChanged);
    orlentis::test::fillToLimit(*m_db, {space("a").local(LibraryKeys::autoStartTarget()).name});
    preferences.setTarget(group);
    EXPECT_EQ(preferences.target(), std::nullopt);
    EXPECT_EQ(preferences.saveError(), QStringLiteral("Auto Start could not be saved: the disk is full."));
    EXPECT_EQ(changes.count(), 1) << "told, so that what shows the choice shows what is stored";
    EXPECT_FALSE(space("a").hasValue(LibraryKeys::autoStartTarget(), SpaceTier::local));

    m_db->limitPageCount(1 << 30);
    preferences.setTarget(camera);
    EXPECT_EQ(preferences.target(), camera);
    EXPECT_FALSE(preferences.saveError());
    EXPECT_EQ(AutoStartPreferences(space("a")).target(), camera);
}

} // namespace
