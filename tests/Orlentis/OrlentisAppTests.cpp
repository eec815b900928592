#include "Orlentis/OrlentisApp.h"

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "Platform/DefaultsDatabase.h"
#include "RecordedApp.h"
#include "Support/LogCapture.h"
#include "Support/QtWarnings.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

TEST(OrlentisAppTest, StartUpRunsItsStepsInOrder)
{
    RecordedApp recorded;
    const QStringList expected{
        QStringLiteral("step:delegate"),
        QStringLiteral("logging"),
        QStringLiteral("managed.allowsCrashReports"),
        QStringLiteral("crash.start(true)"),
        QStringLiteral("account.start"),
        QStringLiteral("step:deviceIdentity"),
        QStringLiteral("step:spaceRegistry"),
        QStringLiteral("managed.recoverHostedSpace"),
        QStringLiteral("step:autoStartPreferences"),
        QStringLiteral("step:menuBarPreferences"),
        QStringLiteral("step:catalogs"),
        QStringLiteral("rhombus.configure()"),
        QStringLiteral("step:lanSync"),
        QStringLiteral("step:managedConfiguration"),
        QStringLiteral("managed.install"),
        QStringLiteral("managed.setIdentity"),
        QStringLiteral("managed.publish"),
        QStringLiteral("lanSync.observeManagedLock"),
        QStringLiteral("step:ready"),
    };
    EXPECT_EQ(recorded.take(), expected);
    EXPECT_EQ(recorded.app->deviceIdentifier(), QStringLiteral("DEVICE-ID"));
    // The hooks lead where they should.
    recorded.account->deviceRenamed();
    EXPECT_EQ(recorded.take(), QStringList{QStringLiteral("lanSync.refreshName")});
    EXPECT_TRUE(recorded.managed->hooks.rebind && recorded.managed->hooks.reloadCatalogs);
    const double random = recorded.managed->hooks.randomUnit();
    EXPECT_GE(random, 0.0);
    EXPECT_LT(random, 1.0);
}

TEST(OrlentisAppTest, ADeviceIdentityErrorIsLoggedOnceAndStartUpGoesOn)
{
    LogCapture capture;
    RecordedApp recorded([](const QString&) -> std::expected<QString, QString> {
        return std::unexpected(QStringLiteral("Keychain: The keyring is locked. (2)"));
    });
    EXPECT_FALSE(recorded.app->deviceIdentifier());
    EXPECT_EQ(capture.containing(QStringLiteral("identity is not available")).size(), 1);
    EXPECT_EQ(capture.containing(QStringLiteral("The keyring is locked")).size(), 1);
    EXPECT_TRUE(recorded.log->contains(QStringLiteral("step:ready")));
}

TEST(OrlentisAppTest, LibraryServicesStartAndStopInOrder)
{
    RecordedApp recorded;
    recorded.take();
    recorded.app->startLibraryServices();
    EXPECT_EQ(recorded.take(), (QStringList{
                                   QStringLiteral("onvif.start"),
                                   QStringLiteral("uniFi.start"),
                                   QStringLiteral("lanSync.updateRunning(readOnly=false)"),
                                   QStringLiteral("events.configure(active=true)"),
                                   QStringLiteral("account.refreshAutomationDevices"),
                                   QStringLiteral("events.configure(active=true)"),
                                   QStringLiteral("uniFi.prewarm"),
                                   QStringLiteral("rhombus.prewarm"),
                               }));
    recorded.app->stopLibraryServices();
    EXPECT_EQ(recorded.take(), (QStringList{
                                   QStringLiteral("account.stop"),
                                   QStringLiteral("onvif.stop"),
                                   QStringLiteral("uniFi.stop"),
                                   QStringLiteral("lanSync.backgroundAllowsRunning=false"),
                                   QStringLiteral("lanSync.stop"),
                                   QStringLiteral("events.stop"),
                               }));

    recorded.managed->readOnly = true;
    recorded.app->startLibraryServices();
    EXPECT_FALSE(recorded.log->contains(QStringLiteral("onvif.start"))) << "a read-only hosted Space starts no discovery";
    EXPECT_TRUE(recorded.log->contains(QStringLiteral("lanSync.updateRunning(readOnly=true)")));
}

TEST(OrlentisAppTest, AQuitDuringStartUpStillStopsTheServicesThatStarted)
{
    RecordedApp recorded;
    Gate neverAnswers;
    recorded.account->refreshGate = &neverAnswers;
    recorded.app->startLibraryServices(); // suspends in the account refresh, services already started
    recorded.take();
    recorded.app->applicationDelegate().requestTermination();
    const QStringList log = recorded.take();
    EXPECT_TRUE(log.contains(QStringLiteral("events.stop"))) << log.join(u'\n').toStdString();
    EXPECT_LT(log.indexOf(QStringLiteral("events.stop")), log.indexOf(QStringLiteral("playback.stopAll")));
}

TEST(OrlentisAppTest, ScenePhases)
{
    RecordedApp recorded;
    recorded.take();
    recorded.app->handleScenePhase(ScenePhase::active);
    EXPECT_EQ(recorded.take(), (QStringList{
                                   QStringLiteral("managed.scenePhaseChanged"),
                                   QStringLiteral("playback.background=false"),
                                   QStringLiteral("lanSync.backgroundAllowsRunning=true"),
                                   QStringLiteral("events.configure(active=true)"),
                                   QStringLiteral("onvif.resumeFromBackground"),
                                   QStringLiteral("uniFi.start"),
                                   QStringLiteral("lanSync.updateRunning(readOnly=false)"),
                               }));
    EXPECT_TRUE(recorded.app->autoStart().requestID()) << "the first activation asks for Auto Start";
    recorded.app->handleScenePhase(ScenePhase::background);
    EXPECT_EQ(recorded.take(), (QStringList{
                                   QStringLiteral("managed.scenePhaseChanged"),
                                   QStringLiteral("playback.background=true"),
                                   QStringLiteral("onvif.start"),
                                   QStringLiteral("uniFi.start"),
                               }));
    recorded.app->handleScenePhase(ScenePhase::inactive);
    EXPECT_EQ(recorded.take(), (QStringList{QStringLiteral("managed.scenePhaseChanged"), QStringLiteral("playback.background=false")}));

    recorded.app->applicationDelegate().requestTermination();
    recorded.take();
    recorded.app->handleScenePhase(ScenePhase::active);
    EXPECT_EQ(recorded.take(), QStringList{QStringLiteral("lanSync.backgroundAllowsRunning=false")});
    recorded.app->configureEventMonitoring();
    EXPECT_EQ(recorded.take(), QStringList{QStringLiteral("events.configure(active=false)")});
}

TEST(OrlentisAppTest, ASignInNeverRemovesTheManagedConfiguration)
{
    struct Case {
        const char* name;
        std::optional<QString> hostedSpace;
        std::optional<QString> committed;
        std::optional<QString> fallback;
    };
    const QString account = QStringLiteral("ORG-MINE");
    const Case cases[] = {
        {"no hosted Space", std::nullopt, QStringLiteral("ORG-OTHER"), std::nullopt},
        {"the same organization", QStringLiteral("space"), std::nullopt, QStringLiteral("ORG-MINE")},
        {"another organization", QStringLiteral("space"), QStringLiteral("ORG-OTHER"), std::nullopt},
        {"another fallback organization", QStringLiteral("space"), std::nullopt, QStringLiteral("ORG-OTHER")},
    };
    for (const auto& testCase : cases) {
        RecordedApp recorded;
        recorded.managed->hostedSpace = testCase.hostedSpace;
        recorded.managed->committedOrganization = testCase.committed;
        recorded.take();
        recorded.account->appleSignedIn(account, testCase.fallback);
        EXPECT_FALSE(recorded.take().contains(QStringLiteral("managed.removeManagedData"))) << testCase.name;
    }
}

TEST(OrlentisAppTest, ChangingTheActiveSpaceRebindsEveryPerSpaceObject)
{
    RecordedApp recorded;
    recorded.app->startLibraryServices();
    auto& registry = recorded.app->spaceRegistry();
    const auto created = registry.create(QStringLiteral("Office"));
    ASSERT_TRUE(created);
    recorded.take();
    ASSERT_TRUE(registry.activate(created->id));
    EXPECT_EQ(recorded.app->cameraCatalog().spaceID(), created->id);
    EXPECT_EQ(recorded.app->autoStartPreferences().space().spaceID, created->id);
    ASSERT_TRUE(recorded.events);
    EXPECT_EQ(recorded.events->last.scope, created->id) << "monitoring follows the new Space";
    const QStringList log = recorded.take();
    EXPECT_TRUE(log.contains(QStringLiteral("rhombus.configure()")));
    EXPECT_LT(log.indexOf(QStringLiteral("events.configure(active=true)")),
              log.indexOf(QStringLiteral("lanSync.updateRunning(readOnly=false)")));
}

TEST(OrlentisAppTest, InvalidatingConnections)
{
    RecordedApp recorded;
    const auto camera = [](const QUuid& id, const char* endpoint) {
        CameraRecord record;
        record.id = id;
        record.endpoint = QString::fromLatin1(endpoint);
        return record;
    };
    const QUuid moved = QUuid::createUuid();
    const QUuid removed = QUuid::createUuid();
    const QUuid untouched = QUuid::createUuid();
    ManagedConnectionChanges changes;
    changes.changedCameraIDs = {moved, QUuid::createUuid()}; // the second has no record in either list
    changes.removedCameraIDs = {removed};
    changes.changedSystemIDs = {QUuid::createUuid()};
    changes.changedOrganizationIDs = {QUuid::createUuid()};
    changes.previousCameras = {camera(moved, "old"), camera(removed, "gone"), camera(untouched, "same")};
    changes.nextCameras = {camera(moved, "new"), camera(untouched, "same")};
    recorded.take();
    recorded.managed->hooks.invalidateConnections(changes);
    EXPECT_EQ(recorded.take(), (QStringList{
                                   QStringLiteral("onvif.invalidate(old)"),
                                   QStringLiteral("onvif.invalidate(gone)"),
                                   QStringLiteral("onvif.invalidate(new)"),
                                   QStringLiteral("uniFi.invalidate"),
                                   QStringLiteral("rhombus.invalidate"),
                                   QStringLiteral("uniFi.prewarm"),
                                   QStringLiteral("rhombus.configure()"),
                               }));
    recorded.managed->hooks.invalidateConnections({});
    EXPECT_EQ(recorded.take(), (QStringList{QStringLiteral("uniFi.prewarm"), QStringLiteral("rhombus.configure()")}))
        << "with nothing changed only the pre-warm and the configuration run";
}

TEST(OrlentisAppTest, EligibleActionDevices)
{
    RecordedApp recorded;
    recorded.account->devices = {{QStringLiteral("A"), QStringLiteral("Desk"), QStringLiteral("Mac")},
                                 {QStringLiteral("B"), QString(), QStringLiteral("ThinkPad")}};
    EXPECT_EQ(recorded.app->eligibleActionDevices(),
              (QList<CameraActionDevice>{{QStringLiteral("A"), QStringLiteral("Desk"), false},
                                         {QStringLiteral("B"), QStringLiteral("ThinkPad"), false}}));
    recorded.account->deviceID = QStringLiteral("B");
    EXPECT_TRUE(recorded.app->eligibleActionDevices()[1].isCurrent);
    recorded.account->deviceID = QStringLiteral("C");
    EXPECT_EQ(recorded.app->eligibleActionDevices().last(),
              (CameraActionDevice{QStringLiteral("C"), QStringLiteral("This device"), true}));
}

TEST(OrlentisAppTest, RhombusConfigurationIsSerializedAndTheLatestWins)
{
    RecordedApp recorded;
    Gate gate;
    recorded.registries->rhombusGate = &gate;
    const auto organization = [](const char* name) {
        RhombusOrganizationRecord record;
        record.name = QString::fromLatin1(name);
        return record;
    };
    // The start-up configuration already finished (no gate then); now three in a row.
    recorded.take();
    recorded.app->configureRhombus({organization("first")});
    recorded.app->configureRhombus({organization("second")});
    recorded.app->configureRhombus({organization("third")});
    EXPECT_EQ(recorded.take(), QStringList{QStringLiteral("rhombus.configure(first)")}) << "one at a time";
    gate.open();
    waitUntil([&] { return !recorded.log->isEmpty(); });
    EXPECT_EQ(recorded.take(), QStringList{QStringLiteral("rhombus.configure(third)")}) << "the waiting second is dropped";
}

TEST(OrlentisAppTest, TerminationStopsServicesThenPlaybackAndRepliesOnce)
{
    RecordedApp recorded;
    recorded.app->startLibraryServices();
    auto& delegate = recorded.app->applicationDelegate();
    QList<bool> replies;
    QObject::connect(&delegate, &OrlentisApplicationDelegate::terminationAllowed,
                     [&](bool byWatchdog) { replies.append(byWatchdog); });
    recorded.take();
    delegate.requestTermination();
    const QStringList log = recorded.take();
    EXPECT_EQ(log.first(), QStringLiteral("account.stop"));
    EXPECT_TRUE(log.contains(QStringLiteral("playback.stopped")));
    EXPECT_EQ(replies, QList<bool>{false}) << "replied as soon as playback stopped";
    EXPECT_TRUE(delegate.isTerminating());
    EXPECT_FALSE(delegate.awaitingReply());

    recorded.watchdog.open();
    delegate.requestTermination();
    EXPECT_EQ(recorded.take(), QStringList{}) << "a second quit runs nothing";
    EXPECT_EQ(replies.size(), 1);
    EXPECT_FALSE(delegate.handleReopen()) << "no reopen while terminating";
}

TEST(OrlentisAppTest, APlaybackThatNeverStopsIsCutOffByTheWatchdog)
{
    RecordedApp recorded;
    Gate never;
    recorded.playback->gate = &never;
    auto& delegate = recorded.app->applicationDelegate();
    QList<bool> replies;
    QObject::connect(&delegate, &OrlentisApplicationDelegate::terminationAllowed,
                     [&](bool byWatchdog) { replies.append(byWatchdog); });
    delegate.requestTermination(); // no stop-services closure yet: playback is still stopped
    EXPECT_TRUE(recorded.log->contains(QStringLiteral("playback.stopAll")));
    EXPECT_TRUE(replies.isEmpty());
    recorded.watchdog.open(); // 3 s passed on the manual clock
    EXPECT_TRUE(waitUntil([&] { return !replies.isEmpty(); }));
    EXPECT_EQ(replies, QList<bool>{true});
}

TEST(OrlentisAppTest, AnApplicationThatDeletedACameraQuitsWithoutAWarning)
{
    QtWarnings warnings;
    {
        RecordedApp recorded;
        const CameraRecord camera = rtspCamera(QStringLiteral("Porch"));
        auto added = recorded.app->cameraCatalog().upsert(camera);
        ASSERT_TRUE(waitUntil([&] { return added.isFinished(); }));
        ASSERT_TRUE(recorded.app->automationCatalog().setMonitoring(camera.id, true));
        recorded.app->startLibraryServices();

        bool deleted = false;
        auto deletion = recorded.app->deleteCamera(camera).then([&] { deleted = true; });
        ASSERT_TRUE(waitUntil([&] { return deleted; }));
        EXPECT_TRUE(recorded.app->cameraCatalog().cameras().isEmpty());
        EXPECT_FALSE(recorded.app->automationCatalog().monitoredCameraIDs().contains(camera.id));

        bool allowed = false;
        QObject::connect(&recorded.app->applicationDelegate(), &OrlentisApplicationDelegate::terminationAllowed,
                         [&] { allowed = true; });
        recorded.app->applicationDelegate().requestTermination();
        ASSERT_TRUE(waitUntil([&] { return allowed; }));
    }
    EXPECT_TRUE(warnings.collected().isEmpty()) << warnings.text();
}

} // namespace
