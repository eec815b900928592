#include "ManagedTestFixture.h"

#include "CameraPersistence/ManagedSnapshotValidation.h"

#include "CameraPersistence/ManagedTestSupport.h"
#include "CameraPersistence/SpaceStore.h"
#include "Support/LogCapture.h"

#include <QJsonDocument>

using namespace orlentis;
using namespace orlentis::test;

namespace {

std::optional<QJsonObject> feedbackOf(const ManagedDevice& device)
{
    QFile file(device.feedbackFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::chrono::nanoseconds seconds(double value)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

} // namespace

TEST(ManagedController, ARootOwnedManagedFileCommitsLocksAndReportsTheHostedSpace)
{
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    device.server->setFallback(FakeAnswer{.status = 200, .body = standardDocument()});
    const SpaceID home = device.registry->activeSpaceID();
    device.writeManaged(device.viewerDictionary());
    LogCapture log(QStringLiteral("Managed"));

    device.controller->start();
    ASSERT_TRUE(device.runCycles(1));
    ManagedConfigurationController& controller = *device.controller;

    // A Space named "Managed" holds the committed document, is active and locked.
    const auto hosted = controller.hostedSpaceID();
    ASSERT_TRUE(hosted);
    EXPECT_NE(*hosted, home.rawValue);
    EXPECT_EQ(device.registry->space(SpaceID(*hosted))->displayName, QStringLiteral("Managed"));
    EXPECT_EQ(device.registry->activeSpaceID(), SpaceID(*hosted));
    EXPECT_EQ(ManagedSpaceWriteLock::shared().identifier(), SpaceID(*hosted));
    const SpaceStore space{device.store, SpaceID(*hosted)};
    EXPECT_EQ(space.arrayValueSynchronously(LibraryKeys::cameraRecords(), SpaceTier::shared).size(), 2);
    EXPECT_EQ(space.setSynchronously(QList<CameraRecord>{}, LibraryKeys::cameraRecords(), SpaceTier::shared),
              std::unexpected(StoreError::managedSpaceReadOnly()));
    EXPECT_EQ(controller.runtime()->origin()->organizationID, QStringLiteral("ORG-DEPLOYER"));

    // Published state, the gate and the shell's hooks.
    EXPECT_TRUE(controller.deploymentPresent());
    EXPECT_TRUE(controller.hostedSpaceReadOnly());
    EXPECT_TRUE(controller.showsManagedViewer());
    EXPECT_FALSE(controller.showsManagedStatus());
    EXPECT_EQ(controller.selectedGroupID(), QUuid::fromString(kGroupA));
    EXPECT_EQ(controller.lastResult(), QStringLiteral("applied"));
    EXPECT_EQ(controller.roomName(), QStringLiteral("Lobby"));
    EXPECT_EQ(controller.organizationName(), QStringLiteral("Example Org"));
    EXPECT_EQ(controller.deviceID(), QStringLiteral("DEVICE-1"));
    EXPECT_TRUE(ManagedFeatureGate::shared().isManaged());
    EXPECT_TRUE(ManagedFeatureGate::shared().permits(ManagedFeature::audio));
    EXPECT_FALSE(ManagedFeatureGate::shared().permits(ManagedFeature::ptz));
    EXPECT_TRUE(device.hooks.contains(QStringLiteral("reloadCatalogs")));
    EXPECT_TRUE(device.hooks.contains(QStringLiteral("rebind")));
    EXPECT_TRUE(device.account.calls.contains(QStringLiteral("report:stopped")));

    // The feedback file: texts only, 0600, the committed result.
    const auto feedback = feedbackOf(device);
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->value("LastConfigurationResult").toString(), QStringLiteral("applied"));
    EXPECT_EQ(feedback->value("Room").toString(), QStringLiteral("Lobby"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(device.feedbackFile).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next cycle is a day later; the address is logged without its path or query.
    EXPECT_EQ(controller.nextAttempt(), device.wall->now().addingSeconds(86'400));
    EXPECT_FALSE(log.containing(QStringLiteral("Fetching")).isEmpty());
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("/org/config.json"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("tok-123"))) << line.toStdString();
    }

    // The same document a day later is unchanged and schedules another day.
    device.clock->advance(seconds(86'400));
    ASSERT_TRUE(device.runCycles(2));
    EXPECT_EQ(controller.lastResult(), QStringLiteral("unchanged"));
    EXPECT_EQ(device.server->requests().size(), 2);
}

TEST(ManagedController, RateLimitWaitsForTheServerAndNoTimerExceedsADay)
{
    struct Case {
        QByteArray retryAfter;
        double expectedDelay;
    };
    for (const Case& c : {Case{"7200", 7200}, Case{"1e300", 86'400}}) {
        ManagedDevice device;
        ASSERT_TRUE(device.server);
        device.server->enqueue(FakeAnswer{.status = 429, .headers = {{"Retry-After", c.retryAfter}}, .body = {}});
        device.server->setFallback(FakeAnswer{.status = 200, .body = standardDocument()});
        device.writeManaged(device.viewerDictionary());
        device.controller->start();
        ASSERT_TRUE(device.runCycles(1));
        ManagedConfigurationController& controller = *device.controller;

        EXPECT_EQ(controller.lastResult(), QStringLiteral("rate-limited"));
        EXPECT_TRUE(controller.rateLimited());
        EXPECT_FALSE(controller.canRetry());
        EXPECT_EQ(controller.nextAttempt(), device.wall->now().addingSeconds(c.expectedDelay));
        EXPECT_LE(device.clock->requestedSleeps().last(), seconds(86'400));

        // Retry does nothing while the server's wait runs; neither does time short of it.
        controller.retry();
        device.clock->advance(seconds(c.expectedDelay - 1));
        QCoreApplication::processEvents();
        waitUntil([] { return false; }, 200);
        EXPECT_EQ(device.server->requests().size(), 1);

        device.clock->advance(seconds(1));
        ASSERT_TRUE(device.runCycles(2));
        EXPECT_EQ(device.server->requests().size(), 2);
        EXPECT_EQ(controller.lastResult(), QStringLiteral("applied"));
        EXPECT_FALSE(controller.rateLimited());
        EXPECT_TRUE(controller.canRetry());
    }
}

TEST(ManagedController, OtherFailuresBackOffAndRetryAtOnce)
{
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    device.server->enqueue(FakeAnswer{.status = 500, .body = {}});
    device.server->setFallback(FakeAnswer{.status = 200, .body = "{}"});
    device.writeManaged(device.viewerDictionary());
    device.controller->start();
    ASSERT_TRUE(device.runCycles(1));
    ManagedConfigurationController& controller = *device.controller;
    EXPECT_EQ(controller.lastResult(), QStringLiteral("http-status"));
    EXPECT_TRUE(controller.canRetry());
    // The first failure waits 60 s, spread by the unit (0.5 here: no spread).
    EXPECT_EQ(controller.nextAttempt(), device.wall->now().addingSeconds(60));
    EXPECT_TRUE(controller.showsManagedStatus());

    controller.retry();
    ASSERT_TRUE(device.runCycles(2));
    // The refused document is what the result says, in the words the validator uses, not the
    // room that nothing could match yet.
    EXPECT_EQ(controller.lastResult(), QStringLiteral("invalid-snapshot"));
    EXPECT_FALSE(controller.groupMissing());
    const QString validator = ManagedSnapshotValidation::snapshot("{}").error().errorDescription();
    EXPECT_EQ(controller.lastResultSentence(),
              QStringLiteral("The configuration document was refused. ") + validator
                  + QStringLiteral(" Check it with orlentis-managed validate and host a good one at the configuration URL."));
    EXPECT_EQ(controller.nextAttempt(), device.wall->now().addingSeconds(120));
}

// A failed fetch keeps its result code for the feedback, and the display says what happened and
// what to fix: the status and its advice, the refused certificate, a server that never answers.
TEST(ManagedController, AFailedFetchSaysWhatHappenedAndWhatToFix)
{
    const struct {
        const char* name;
        std::optional<FakeAnswer> answer; // none: the server's certificate is not trusted
        QString code;
        QStringList says;
        QStringList doesNotSay;
    } cases[] = {
        {"500", FakeAnswer{.status = 500, .body = {}}, QStringLiteral("http-status"),
         {QStringLiteral("answered 500 (Internal Server Error)"), QStringLiteral("Check the server and its log")},
         {QStringLiteral("names the hosted file")}},
        {"404", FakeAnswer{.status = 404, .body = {}}, QStringLiteral("http-status"),
         {QStringLiteral("answered 404 (Not Found)"), QStringLiteral("names the hosted file")}, {}},
        {"untrusted certificate", std::nullopt, QStringLiteral("transport"),
         {QStringLiteral("presented a certificate this computer does not trust (\"127.0.0.1\", self-signed, SHA-256 "),
          QStringLiteral("update-ca-certificates")},
         {QStringLiteral("could not be reached")}},
        {"silent server", FakeAnswer{.stall = true}, QStringLiteral("transport"),
         {QStringLiteral("accepted the connection but sent no answer within 15 s")}, {QStringLiteral("could not be reached")}},
    };
    for (const auto& c : cases) {
        ManagedDevice device;
        ASSERT_TRUE(device.server);
        device.trustsServer = c.answer.has_value();
        device.makeController();
        if (c.answer && c.answer->stall)
            device.idleTimeout = std::chrono::milliseconds(1000);
        if (c.answer)
            device.server->enqueue(*c.answer);
        device.writeManaged(device.viewerDictionary());
        LogCapture log(QStringLiteral("Managed"));
        device.controller->start();
        ManagedConfigurationController& controller = *device.controller;
        // While the server keeps it waiting, the controller says a fetch is under way.
        ASSERT_TRUE(waitUntil([&] { return controller.fetchingFrom() || controller.completedCycles() > 0; })) << c.name;
        if (!controller.completedCycles()) {
            EXPECT_EQ(controller.fetchingFrom(), QStringLiteral("https://127.0.0.1:%1").arg(device.server->port())) << c.name;
        }
        ASSERT_TRUE(device.runCycles(1)) << c.name;
        EXPECT_FALSE(controller.fetchingFrom()) << c.name;
        EXPECT_EQ(controller.lastResult(), c.code) << c.name;
        const QString sentence = controller.lastResultSentence().value_or(QString());
        for (const QString& part : c.says)
            EXPECT_TRUE(sentence.contains(part)) << c.name << ": " << sentence.toStdString();
        for (const QString& part : c.doesNotSay)
            EXPECT_FALSE(sentence.contains(part)) << c.name << ": " << sentence.toStdString();
        // The log tells the failures of one code apart too.
        const QStringList logged = log.containing(QStringLiteral("was not fetched"));
        ASSERT_EQ(logged.size(), 1) << c.name;
        EXPECT_TRUE(logged.first().contains(c.code == u"http-status" ? QStringLiteral("status=") : QStringLiteral("reason=")))
            << logged.first().toStdString();
    }
}

TEST(ManagedController, ABurstOfChangesLeadsToOneCycle)
{
    ManagedDevice device;
    ASSERT_TRUE(device.startViewer());
    const auto generation = device.controller->generation();

    // Three changes within 0.3 s: one refresh, 0.3 s after the last.
    for (int change = 0; change < 3; ++change) {
        device.writeManaged(device.viewerDictionary(QStringLiteral("Room %1").arg(change)));
        device.controller->scheduleRefresh(false, false);
        device.clock->advance(seconds(0.1));
    }
    EXPECT_EQ(device.controller->generation(), generation);
    device.clock->advance(seconds(0.3));
    ASSERT_TRUE(device.runCycles(2));
    EXPECT_EQ(device.controller->generation(), generation + 1);
    EXPECT_EQ(device.controller->roomName(), QStringLiteral("Room 2"));

    // A change that leaves the managed settings as they are starts no work.
    device.controller->scheduleRefresh(false, false);
    device.clock->advance(seconds(0.3));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(device.controller->generation(), generation + 1);
}

// A change that comes while a fetch is under way is not lost when that fetch ends and schedules the
// next cycle within the change's debounce.
TEST(ManagedController, AChangeDuringAFetchIsNotSwallowedByItsEnd)
{
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    ASSERT_TRUE(device.startViewer());
    device.idleTimeout = std::chrono::milliseconds(500);
    device.server->enqueue(FakeAnswer{.stall = true});
    device.controller->retry();
    ASSERT_TRUE(waitUntil([&] { return device.controller->fetchingFrom().has_value(); }));

    device.writeManaged(device.viewerDictionary(QStringLiteral("Yard")));
    device.controller->scheduleRefresh(false, false);
    ASSERT_TRUE(device.runCycles(2)); // the stalled fetch ends and schedules a day later
    EXPECT_EQ(device.controller->lastResult(), QStringLiteral("transport"));
    device.clock->advance(seconds(0.3));
    ASSERT_TRUE(device.runCycles(3));
    EXPECT_EQ(device.controller->roomName(), QStringLiteral("Yard"));
}

TEST(ManagedController, AnUntrustedManagedFileIsInvalidAndStillEnforced)
{
    for (const mode_t mode : {mode_t(0666), mode_t(0620)}) {
        ManagedDevice device;
        device.writeManaged(QJsonObject{{"Room", "Lobby"}, {"Role", "admin"}}, mode);
        device.makeController();
        ManagedConfigurationController& controller = *device.controller;
        EXPECT_TRUE(controller.deploymentPresent());
        EXPECT_EQ(controller.lastResult(), QStringLiteral("invalid-managed-configuration"));
        EXPECT_TRUE(controller.hostedSpaceReadOnly());
        // Its "admin" role was not believed: the viewer shows.
        EXPECT_TRUE(controller.showsManagedViewer());
        EXPECT_TRUE(ManagedFeatureGate::shared().isManaged());
        EXPECT_FALSE(ManagedFeatureGate::shared().permits(ManagedFeature::audio));
    }
}

TEST(ManagedController, AnUnmanagedDevicePublishesNothingAndWritesNoFeedback)
{
    ManagedDevice device;
    device.controller->start();
    ASSERT_TRUE(waitUntil([&] { return device.controller->generation() == 1; }));
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(device.controller->deploymentPresent());
    EXPECT_FALSE(device.controller->hostedSpaceReadOnly());
    EXPECT_FALSE(ManagedFeatureGate::shared().isManaged());
    EXPECT_FALSE(QFile::exists(device.feedbackFile));
    EXPECT_FALSE(device.controller->hostedSpaceID());
    EXPECT_EQ(device.registry->spaces().size(), 1);
}

TEST(ManagedController, OnlyAnAdministratorOfTheDeployingOrganizationLiftsOrRemovesTheDeployment)
{
    ManagedDevice device;
    ASSERT_TRUE(device.startViewer());
    ManagedConfigurationController& controller = *device.controller;
    const auto hosted = controller.hostedSpaceID();
    ASSERT_TRUE(hosted);

    // Someone signs in with a personal account, or as an administrator of another organization:
    // the deployment stays in force and cannot be removed.
    for (const QStringList& organizations : {QStringList{}, QStringList{QStringLiteral("ORG-OTHER")}}) {
        device.account.signIn(true, organizations);
        EXPECT_FALSE(controller.liftedByAdministrator());
        EXPECT_TRUE(controller.hostedSpaceReadOnly());
        EXPECT_TRUE(controller.showsManagedViewer());
        EXPECT_TRUE(ManagedFeatureGate::shared().isManaged());
        EXPECT_EQ(controller.removeManagedData(),
                  std::unexpected(QStringLiteral("Only an owner or administrator of the organization that deployed this "
                                                 "configuration can remove it.")));
        EXPECT_EQ(ManagedSpaceWriteLock::shared().identifier(), SpaceID(*hosted));
        EXPECT_EQ(controller.organizationID(QStringLiteral("ORG-OTHER")), QStringLiteral("ORG-DEPLOYER"));
    }
    // A relaunch with that account signed in still recovers, activates and locks the hosted Space.
    ManagedSpaceWriteLock::engage(std::nullopt);
    device.makeController();
    EXPECT_EQ(ManagedSpaceWriteLock::shared().identifier(), SpaceID(*hosted));
    EXPECT_TRUE(device.controller->showsManagedViewer());
}

TEST(ManagedController, AnAdministratorsSessionLiftsTheRestrictionsUntilSignOut)
{
    ManagedDevice device;
    ASSERT_TRUE(device.startViewer());
    ManagedConfigurationController& controller = *device.controller;

    device.account.signIn(true, {QStringLiteral("ORG-DEPLOYER")});
    EXPECT_TRUE(controller.liftedByAdministrator());
    EXPECT_TRUE(controller.deploymentPresent());
    EXPECT_FALSE(controller.hostedSpaceReadOnly());
    EXPECT_FALSE(controller.showsManagedViewer());
    EXPECT_FALSE(ManagedFeatureGate::shared().isManaged());

    // After the sign-out the restrictions are back and the cycles resume.
    device.account.signIn(false);
    EXPECT_TRUE(controller.hostedSpaceReadOnly());
    EXPECT_TRUE(controller.showsManagedViewer());
    EXPECT_TRUE(ManagedFeatureGate::shared().isManaged());
    ASSERT_TRUE(device.runCycles(2));
    EXPECT_EQ(device.server->requests().size(), 2);
}

TEST(ManagedController, AnAdministratorRemovesTheDeploymentOnRequest)
{
    ManagedDevice device;
    ASSERT_TRUE(device.startViewer());
    ManagedConfigurationController& controller = *device.controller;
    const SpaceID hosted(*controller.hostedSpaceID());

    device.account.signIn(true, {QStringLiteral("ORG-DEPLOYER")});
    ASSERT_TRUE(controller.removeManagedData().has_value());
    EXPECT_FALSE(controller.deploymentPresent());
    EXPECT_FALSE(ManagedSpaceWriteLock::shared().identifier());
    EXPECT_FALSE(device.store->hasValue(ManagedDeploymentRecord::key()));
    EXPECT_TRUE(device.account.calls.contains(QStringLiteral("clearDeviceSession")));
    const SpaceStore space{device.store, hosted};
    EXPECT_TRUE(space.arrayValueSynchronously(LibraryKeys::cameraRecords(), SpaceTier::shared).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return device.hooks.contains(QStringLiteral("invalidate:2")); }));
}

TEST(ManagedController, IdleSleepIsHeldOnlyWhilePlayingInFrontOfAnActiveScene)
{
    ManagedDevice device;
    ASSERT_TRUE(device.startViewer());
    ManagedConfigurationController& controller = *device.controller;
    EXPECT_FALSE(controller.idleSleepHeld());
    controller.foregroundPlaybackChanged(true);
    EXPECT_TRUE(controller.idleSleepHeld());
    controller.scenePhaseChanged(ScenePhase::background);
    EXPECT_FALSE(controller.idleSleepHeld());
    controller.scenePhaseChanged(ScenePhase::active);
    EXPECT_TRUE(controller.idleSleepHeld());
    controller.foregroundPlaybackChanged(false);
    EXPECT_FALSE(controller.idleSleepHeld());
}

TEST(ManagedController, AppVersionTextAndRandomUnit)
{
    const QString version = ManagedConfigurationController::currentAppVersion();
    EXPECT_FALSE(version.isEmpty());
    for (int draw = 0; draw < 100; ++draw) {
        const double unit = ManagedConfigurationController::systemRandomUnit();
        EXPECT_GE(unit, 0.0);
        EXPECT_LT(unit, 1.0);
    }
}

TEST(ManagedController, AChangeOfTheWatchedFileRefreshesAfterTheDebounce)
{
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    device.server->setFallback(FakeAnswer{.status = 200, .body = standardDocument()});
    device.watchSource = true;
    device.makeController();
    device.controller->start();
    ASSERT_TRUE(waitUntil([&] { return device.controller->generation() == 1; }));
    EXPECT_FALSE(device.controller->deploymentPresent());

    // An administrator's tool writes the file: one refresh 0.3 s after the folder settles.
    device.writeManaged(device.viewerDictionary());
    ASSERT_TRUE(waitUntil([&] { return device.clock->sleepers() > 0; }));
    EXPECT_EQ(device.controller->generation(), 1u);
    device.clock->advance(seconds(0.3));
    ASSERT_TRUE(device.runCycles(1));
    EXPECT_EQ(device.controller->generation(), 2u);
    EXPECT_TRUE(device.controller->deploymentPresent());
}

TEST(ManagedController, NoTimerRunsInTheBackgroundAndAnOverdueRefreshRunsOnReturn)
{
    ManagedDevice device;
    ASSERT_TRUE(device.startViewer());

    device.controller->scenePhaseChanged(ScenePhase::background);
    device.clock->advance(seconds(86'400));
    device.wall->advance(86'400);
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(device.server->requests().size(), 1);

    device.controller->scenePhaseChanged(ScenePhase::active);
    ASSERT_TRUE(device.runCycles(2));
    EXPECT_EQ(device.server->requests().size(), 2);
}

TEST(ManagedController, ANewerCycleDropsTheResultOfOneStillDownloading)
{
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    int answered = 0;
    device.server->setHandler([&](const CapturedRequest&) {
        // The first request is never answered; the second brings the document.
        return ++answered == 1 ? FakeAnswer{.stall = true} : FakeAnswer{.status = 200, .body = standardDocument()};
    });
    device.writeManaged(device.viewerDictionary());
    device.controller->start();
    ASSERT_TRUE(waitUntil([&] { return answered == 1; }));

    device.controller->refresh(true);
    ASSERT_TRUE(device.runCycles(1));
    EXPECT_EQ(device.controller->generation(), 2u);
    EXPECT_EQ(device.controller->lastResult(), QStringLiteral("applied"));
    EXPECT_EQ(device.controller->completedCycles(), 1);
}
