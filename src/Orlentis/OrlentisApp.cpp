#include "Orlentis/OrlentisApp.h"

#include "OrlentisLANSync/LANSyncCoordinator.h"
#include "OrlentisManaged/ManagedConfigurationController.h"

#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraEvents/CameraEventMediaCapture.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraLibraryCleanup.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "CameraONVIF/OnvifDiscoveryStore.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraProtect/UniFiProtectDiscoveryStore.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraPlayback/LiveSessionFactory.h"
#include "CameraSupport/AppLog.h"
#include "Models/ManagedFeatureGate.h"
#include "NimbraCore/BundleInfo.h"
#include "NimbraCore/NimbraLogger.h"
#include "Orlentis/AutoStartController.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"
#include "Orlentis/OnvifCameraAddressUpdater.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "OrlentisAccounts/DeviceIdentity.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisPlayback/ForegroundPlaybackCounter.h"
#include "OrlentisShellSeams/SettingsRequests.h"

#include <QPointer>
#include <QRandomGenerator>

#include <qcoro/qcorofuture.h>

namespace orlentis {
namespace {

const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("Application"));
    return kLogger;
}

} // namespace

OrlentisApp::OrlentisApp(ShellServices services, Environment environment, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_environment(std::move(environment))
    , m_settingsRequests([] { return std::make_unique<SettingsRequests>(); })
    , m_updates([this] {
        UpdateModel::Environment environment;
        environment.makeUpdater = m_services.makeUpdater;
        return std::make_unique<UpdateModel>(std::move(environment));
    })
    , m_autoStart([] { return std::make_unique<AutoStartController>(); })
    , m_onvifDiscovery([this] { return m_services.makeOnvifDiscovery(); })
    , m_uniFiDiscovery([this] { return m_services.makeUniFiDiscovery(); })
    , m_onvifAddressUpdater([] { return std::make_unique<OnvifCameraAddressUpdater>(); })
    , m_uniFiAddressUpdater([this] {
        return m_services.makeUniFiAddressUpdater ? m_services.makeUniFiAddressUpdater()
                                                  : std::make_unique<UniFiProtectConsoleAddressUpdater>();
    })
    , m_eventCoordinator([this] { return m_services.makeEventMonitoring(*m_automationCatalog); })
{
    // The delegate first: a quit request during the rest of start-up is already orderly.
    PlaybackSessions* playback = m_services.playback ? m_services.playback.get() : m_environment.playback;
    if (!playback) {
        m_nullPlayback = std::make_unique<PlaybackSessions>();
        playback = m_nullPlayback.get();
    }
    m_playback = playback;
    m_delegate = std::make_unique<OrlentisApplicationDelegate>(*playback, m_environment.sleep);
    trace(QStringLiteral("delegate"));

    trace(QStringLiteral("logging"));
    if (m_environment.configureLogging)
        m_environment.configureLogging();
    else
        AppLog::configure();

    // The decision is taken once per launch; later managed changes neither start nor stop it.
    m_services.crashReporting->start(m_services.managed->allowsCrashReports());

    m_services.account->start();

    const QString bundleID = nimbra::BundleInfo::mainBundle().identifier.value_or(QStringLiteral("com.tessmor.Orlentis"));
    trace(QStringLiteral("deviceIdentity"));
    auto identifier = m_environment.deviceIdentifier
        ? m_environment.deviceIdentifier(bundleID)
        : [&]() -> std::expected<QString, QString> {
              auto description = DeviceIdentity::current(bundleID);
              if (!description)
                  return std::unexpected(description.error().description());
              return description->id;
          }();
    if (identifier) {
        m_deviceID = *identifier;
    } else {
        // Start-up goes on without an identifier, but the reason is kept once in the log.
        logger().warning(QStringLiteral("This device's identity is not available; continuing without it: ")
                         + identifier.error());
    }
    LiveSessionFactory::setHostDeviceIDProvider([deviceID = m_deviceID, reason = identifier ? QString() : identifier.error()]()
                                                    -> std::expected<QString, OrlentisError> {
        if (deviceID)
            return *deviceID;
        return std::unexpected(OrlentisError::unsupportedPlatform(
            QStringLiteral("This device's identity is not available (%1), so its attached cameras cannot be opened.")
                .arg(reason)));
    });

    m_store = m_environment.store ? m_environment.store : OfflineDefaultsStore::shared();
    // The quit's last step: the settings leave the write-ahead file for the database file, which a
    // person may copy or back up as it is; whatever is written while tearing down still lands there.
    connect(m_delegate.get(), &OrlentisApplicationDelegate::terminationAllowed, this, [this] { m_store->settleIntoFile(); });
    trace(QStringLiteral("spaceRegistry"));
    m_spaceRegistry = std::make_unique<SpaceRegistry>(m_store, m_deviceID, m_services.account->automationAccountID());
    m_services.managed->recoverHostedSpace(*m_spaceRegistry, m_store, m_services.account->hasAppleSession());

    // Every per-Space object opens on this one store, taken after the managed step.
    const SpaceStore space = m_spaceRegistry->activeStore();
    trace(QStringLiteral("autoStartPreferences"));
    m_autoStartPreferences = std::make_unique<AutoStartPreferences>(space);
    trace(QStringLiteral("menuBarPreferences"));
    m_menuBarPreferences = std::make_unique<MenuBarPreferences>(m_store, space);
    trace(QStringLiteral("catalogs"));
    m_cameraCatalog = std::make_unique<CameraCatalog>(space, &CameraSnapshotStore::shared());
    m_groupCatalog = std::make_unique<CameraGroupCatalog>(space, &CameraSnapshotStore::groups());
    m_folderCatalog = std::make_unique<LibraryFolderCatalog>(space);
    m_uniFiSystemCatalog = std::make_unique<UniFiProtectSystemCatalog>(space);
    m_rhombusCatalog = std::make_unique<RhombusOrganizationCatalog>(space);
    m_automationCatalog = std::make_unique<CameraAutomationCatalog>(space);
    configureRhombus(m_rhombusCatalog->organizations());

    trace(QStringLiteral("lanSync"));
    LANSyncService* lanSync = m_services.lanSync.get();
    lanSync->install(LANSyncHooks{
        .registry = m_spaceRegistry.get(),
        .cameras = m_cameraCatalog.get(),
        .deviceIdentifier = m_deviceID,
        .reloadCatalogs = [this] { return reloadCatalogs(); },
    });
    m_services.account->deviceRenamed = [lanSync] { lanSync->refreshName(); };
    if (LANSyncCoordinator* coordinator = lanSync->coordinator()) {
        // A received configuration keeps only the tray's cameras that it still has.
        coordinator->pruneMenuBarCameras = [this](const QList<CameraRecord>& cameras) {
            m_menuBarPreferences->pruneCameraIDs(cameras);
        };
    }

    trace(QStringLiteral("managedConfiguration"));
    ManagedDeploymentService* managed = m_services.managed.get();
    m_services.managed->install(ManagedDeploymentHooks{
        .registry = m_spaceRegistry.get(),
        .store = m_store,
        .reloadCatalogs = [this] { return reloadCatalogs(); },
        .invalidateConnections = [this](ManagedConnectionChanges changes) { return invalidateConnections(std::move(changes)); },
        .rebind = [this] { rebindToActiveSpace(); },
        .reloadAutoStart = [this] { m_autoStartPreferences->rebind(m_spaceRegistry->activeStore()); },
        .randomUnit = [] { return QRandomGenerator::system()->generateDouble(); },
    });
    managed->setIdentity(ManagedConfigurationController::currentAppVersion(), m_services.account->automationDeviceID().value_or(QString()));
    managed->publish();
    QPointer<OrlentisApp> self(this);
    ForegroundPlaybackCounter::setOnChange([self](bool inForeground) {
        if (self)
            self->m_services.managed->foregroundPlaybackChanged(inForeground);
    });
    m_services.account->appleSignedIn = [this](const QString& accountID, const std::optional<QString>& organization) {
        appleSignedIn(accountID, organization);
    };
    lanSync->observeManagedLock([managed] { return managed->hostedSpaceReadOnly(); });

    observeLibrary();
    trace(QStringLiteral("ready"));
}

OrlentisApp::~OrlentisApp()
{
    // Event monitoring records into the automation catalog until it is gone, so it goes first.
    m_eventCoordinator.reset();
    ForegroundPlaybackCounter::setOnChange({});
    UniFiProtectSessionRegistry::shared().setReferenceFollower({});
}

void OrlentisApp::trace(const QString& step) const
{
    if (m_environment.trace)
        m_environment.trace(step);
}

void OrlentisApp::observeLibrary()
{
    connect(m_uniFiSystemCatalog.get(), &UniFiProtectSystemCatalog::systemsChanged, this, [this] {
        configureEventMonitoring();
        m_services.registries->prewarmUniFi(m_uniFiSystemCatalog->systems());
    });
    // An added, edited or removed organization reaches the shared clients (serialized, latest wins):
    // playback after a restart finds its organization there, and an edited key replaces what the old
    // one learned. Event monitoring follows.
    connect(m_rhombusCatalog.get(), &RhombusOrganizationCatalog::organizationsChanged, this, [this] {
        configureRhombus(m_rhombusCatalog->organizations());
        configureEventMonitoring();
    });
    // A stored Protect camera follows its console: playback resolved its stream under a new alias.
    UniFiProtectSessionRegistry::shared().setReferenceFollower(
        [self = QPointer(this)](QUuid cameraID, UniFiProtectCameraReference reference) {
            if (!self)
                return;
            for (CameraRecord camera : self->m_cameraCatalog->cameras()) {
                if (camera.id != cameraID || !camera.uniFiProtect || camera.uniFiProtect->systemID != reference.systemID
                    || camera.uniFiProtect->cameraID != reference.cameraID
                    || (camera.uniFiProtect->channelID && camera.uniFiProtect->channelID != reference.channelID))
                    continue;
                camera.uniFiProtect = reference;
                self->m_cameraCatalog->upsert(camera);
                return;
            }
        });
    connect(m_cameraCatalog.get(), &CameraCatalog::camerasChanged, this, [this] {
        configureEventMonitoring();
        if (m_onvifDiscovery.ifMade())
            onvifAddressUpdater().discoveriesChanged(m_onvifDiscovery.ifMade()->discoveredCameras(), *m_cameraCatalog);
    });
    // A camera's "Monitor events" and "Include device-wide events" act at once: the coordinator
    // restarts its streams when either set changed, and ends the runs queued for a camera no longer
    // monitored.
    for (auto changed : {&CameraAutomationCatalog::monitoredCameraIDsChanged, &CameraAutomationCatalog::deviceWideCameraIDsChanged})
        connect(m_automationCatalog.get(), changed, this, [this] { configureEventMonitoring(); });
    connect(m_spaceRegistry.get(), &SpaceRegistry::activeSpaceIDChanged, this, [this] { activeSpaceDidChange(); });
    // A capture that waited for Pictures and got there later: the runs that made it open the copy.
    connect(&PhotoCaptureLibrary::shared(), &PhotoCaptureLibrary::exported, this,
            [this](const CaptureAsset& asset, const QString& copyPath) {
                m_automationCatalog->updateExecutions([&](const CameraActionExecution& run) {
                    return CameraEventMediaCapture::followExport(run, asset.url, copyPath);
                });
            });
}

void OrlentisApp::observeDiscovery()
{
    if (m_observingDiscovery)
        return;
    m_observingDiscovery = true;
    if (auto* store = onvifDiscovery().onvifStore())
        connect(store, &OnvifDiscoveryStore::camerasChanged, this, [this] { readdressFromDiscovery(); });
    if (auto* store = uniFiDiscovery().uniFiProtectStore())
        connect(store, &UniFiProtectDiscoveryStore::systemsChanged, this, [this] { readdressFromDiscovery(); });
}

void OrlentisApp::readdressFromDiscovery()
{
    // Stored cameras and consoles follow their devices by identity, under each updater's rules.
    onvifAddressUpdater().discoveriesChanged(onvifDiscovery().discoveredCameras(), *m_cameraCatalog);
    if (auto* store = uniFiDiscovery().uniFiProtectStore())
        uniFiAddressUpdater().discoveriesChanged(store->systems(), *m_uniFiSystemCatalog);
}

QList<CameraActionDevice> OrlentisApp::eligibleActionDevices() const
{
    const auto currentID = m_services.account->automationDeviceID();
    QList<CameraActionDevice> devices;
    bool hasCurrent = false;
    for (const auto& device : m_services.account->automationDevices()) {
        const bool isCurrent = currentID && *currentID == device.id;
        hasCurrent = hasCurrent || isCurrent;
        devices.append({device.id, device.name.isEmpty() ? device.model : device.name, isCurrent});
    }
    if (currentID && !hasCurrent)
        devices.append({*currentID, m_services.account->automationDeviceName(), true});
    return devices;
}

void OrlentisApp::configureEventMonitoring(std::optional<bool> activeOverride)
{
    const bool allowed = activeOverride.value_or(!m_delegate->isTerminating());
    const bool active = allowed && ManagedFeatureGate::shared().permits(ManagedFeature::automation);
    EventMonitoringConfiguration configuration;
    configuration.cameras = m_cameraCatalog->cameras();
    configuration.systems = m_uniFiSystemCatalog->systems();
    configuration.organizations = m_rhombusCatalog->organizations();
    configuration.scope = m_spaceRegistry->activeSpaceID();
    configuration.deviceID = m_services.account->automationDeviceID();
    for (const auto& device : eligibleActionDevices())
        configuration.eligibleDeviceIDs.insert(device.id);
    // Without an account device, this computer's own identity runs its automations.
    if (!configuration.deviceID && m_deviceID) {
        configuration.deviceID = m_deviceID;
        configuration.eligibleDeviceIDs.insert(*m_deviceID);
    }
    configuration.active = active;
    eventCoordinator().configure(configuration);
}

void OrlentisApp::updateLANSyncRunning()
{
    if (m_delegate->isTerminating())
        m_services.lanSync->setBackgroundAllowsRunning(false);
    m_services.lanSync->updateRunning(m_services.managed->hostedSpaceReadOnly());
}

QCoro::Task<void> OrlentisApp::startLibraryServices()
{
    if (m_delegate->isTerminating())
        co_return;
    // Installed before any service starts: a quit from here on still stops and flushes them.
    QPointer<OrlentisApp> self(this);
    m_delegate->stopServices = [self] {
        if (self)
            self->stopLibraryServices();
    };
    if (!m_services.managed->hostedSpaceReadOnly()) {
        observeDiscovery();
        onvifDiscovery().start();
        uniFiDiscovery().start();
    }
    updateLANSyncRunning();
    configureEventMonitoring();
    co_await m_services.account->refreshAutomationDevices();
    if (!self)
        co_return;
    configureEventMonitoring();
    co_await m_services.registries->prewarmUniFi(m_uniFiSystemCatalog->systems());
    if (!self)
        co_return;
    co_await m_services.registries->prewarmRhombus(m_rhombusCatalog->organizations());
}

void OrlentisApp::stopLibraryServices()
{
    m_services.account->stop();
    onvifDiscovery().stop();
    uniFiDiscovery().stop();
    m_services.lanSync->setBackgroundAllowsRunning(false);
    m_services.lanSync->stop();
    eventCoordinator().stop();
}

void OrlentisApp::handleScenePhase(ScenePhase phase)
{
    if (m_delegate->isTerminating()) {
        m_services.lanSync->setBackgroundAllowsRunning(false);
        return;
    }
    autoStart().scenePhaseChanged(phase, m_environment.now ? m_environment.now() : std::chrono::steady_clock::now());
    m_services.managed->scenePhaseChanged(phase);
    // Playback goes on in the background, but recordings are closed and saved: a hidden window
    // would otherwise record unseen until the disk fills.
    m_playback->setBackgrounded(phase == ScenePhase::background);
    const bool readOnly = m_services.managed->hostedSpaceReadOnly();
    switch (phase) {
    case ScenePhase::background:
        if (!readOnly) {
            onvifDiscovery().start();
            uniFiDiscovery().start();
        }
        return;
    case ScenePhase::inactive:
        return;
    case ScenePhase::active:
        m_services.lanSync->setBackgroundAllowsRunning(true);
        configureEventMonitoring(true);
        if (!readOnly) {
            onvifDiscovery().resumeFromBackground();
            uniFiDiscovery().start();
        }
        updateLANSyncRunning();
        return;
    }
}

void OrlentisApp::activeSpaceDidChange()
{
    const SpaceStore store = m_spaceRegistry->activeStore();
    m_autoStartPreferences->rebind(store);
    m_cameraCatalog->rebind(store);
    m_groupCatalog->rebind(store);
    m_folderCatalog->rebind(store);
    m_uniFiSystemCatalog->rebind(store);
    m_rhombusCatalog->rebind(store);
    m_automationCatalog->rebind(store);
    configureRhombus(m_rhombusCatalog->organizations());
    m_menuBarPreferences->rebind(store);
    configureEventMonitoring();
    updateLANSyncRunning();
}

void OrlentisApp::libraryContentShown()
{
    m_services.managed->start();
    if (!m_services.managed->showsManagedViewer())
        startLibraryServices();
}

void OrlentisApp::appleSignedIn(const QString& accountID, const std::optional<QString>& fallbackOrganizationID)
{
    // A sign-in never removes a managed configuration, whoever signs in: only an owner or
    // administrator of the deploying organization removes it, and only when asked to. The
    // deployment publishes again itself when the account changes.
    Q_UNUSED(fallbackOrganizationID);
    const ManagedDeploymentService& managed = *m_services.managed;
    if (!managed.hostedSpaceID())
        return;
    const auto organization = managed.organizationID(std::nullopt);
    if (organization && *organization != accountID)
        logger().notice(QStringLiteral("A sign-in with another account leaves this device's managed configuration in place"));
}

QCoro::Task<void> OrlentisApp::invalidateConnections(ManagedConnectionChanges changes)
{
    QPointer<OrlentisApp> self(this);
    CameraSystemRegistries& registries = *m_services.registries;
    const QSet<QUuid> affected = changes.changedCameraIDs + changes.removedCameraIDs;
    // A camera in both lists is invalidated with each of its records: its old and new address.
    for (const auto* cameras : {&changes.previousCameras, &changes.nextCameras}) {
        for (const CameraRecord& camera : *cameras) {
            if (affected.contains(camera.id))
                registries.invalidateOnvif(camera);
        }
    }
    for (const QUuid& systemID : std::as_const(changes.changedSystemIDs))
        co_await registries.invalidateUniFi(systemID);
    for (const QUuid& organizationID : std::as_const(changes.changedOrganizationIDs))
        co_await registries.invalidateRhombus(organizationID);
    if (!self)
        co_return;
    co_await registries.prewarmUniFi(m_uniFiSystemCatalog->systems());
    // Through the one serialized path, so it cannot race the start-up and rebind configurations.
    if (self)
        configureRhombus(m_rhombusCatalog->organizations());
}

QCoro::Task<void> OrlentisApp::reloadCatalogs()
{
    QPointer<OrlentisApp> self(this);
    co_await m_cameraCatalog->load();
    if (!self)
        co_return;
    co_await m_groupCatalog->load();
    if (!self)
        co_return;
    co_await m_folderCatalog->load();
    if (!self)
        co_return;
    co_await m_uniFiSystemCatalog->load();
    if (!self)
        co_return;
    co_await m_rhombusCatalog->load();
    if (!self)
        co_return;
    co_await m_automationCatalog->load();
}

QCoro::Task<void> OrlentisApp::refreshLibrary()
{
    QPointer<OrlentisApp> self(this);
    co_await m_cameraCatalog->load();
    if (!self)
        co_return;
    co_await m_groupCatalog->load();
    if (!self)
        co_return;
    co_await m_uniFiSystemCatalog->load();
    if (!self)
        co_return;
    co_await m_rhombusCatalog->load();
    if (!self)
        co_return;
    // Discovery asked again; what it already knows re-addresses at once, what it finds next as it comes.
    observeDiscovery();
    onvifDiscovery().start();
    uniFiDiscovery().stop();
    uniFiDiscovery().start();
    readdressFromDiscovery();
    const auto systems = m_uniFiSystemCatalog->systems();
    const auto organizations = m_rhombusCatalog->organizations();
    co_await m_services.registries->prewarmUniFi(systems);
    if (!self)
        co_return;
    co_await m_services.registries->prewarmRhombus(organizations);
}

QCoro::Task<void> OrlentisApp::deleteCamera(CameraRecord camera)
{
    m_menuBarPreferences->removeCamera(camera.id);
    // A named callback, moved in: GCC 12 destroys a temporary callback built inside a co_await
    // expression twice, and with it the catalog's guard (the heap then breaks at exit).
    CameraLibraryCleanup::ForgetAutomation forgetAutomation =
        [automation = QPointer<CameraAutomationCatalog>(m_automationCatalog.get())](const QUuid& cameraID) {
            if (automation)
                (void)automation->forgetCamera(cameraID); // a failure is logged and published by the catalog
            return QtFuture::makeReadyFuture();
        };
    co_await CameraLibraryCleanup::deleteCamera(std::move(camera), *m_cameraCatalog, *m_groupCatalog, *m_folderCatalog,
                                                std::move(forgetAutomation), *m_store);
}

void OrlentisApp::rebindToActiveSpace()
{
    const SpaceStore store = m_spaceRegistry->activeStore();
    m_autoStartPreferences->rebind(store);
    m_cameraCatalog->rebind(store);
    m_groupCatalog->rebind(store);
    m_folderCatalog->rebind(store);
    m_uniFiSystemCatalog->rebind(store);
    m_rhombusCatalog->rebind(store);
    m_automationCatalog->rebind(store);
    configureRhombus(m_rhombusCatalog->organizations());
    m_menuBarPreferences->rebind(store);
}

void OrlentisApp::configureRhombus(QList<RhombusOrganizationRecord> organizations)
{
    m_pendingRhombus = std::move(organizations);
    if (!m_rhombusRunning)
        runRhombusConfiguration();
}

QCoro::Task<void> OrlentisApp::runRhombusConfiguration()
{
    QPointer<OrlentisApp> self(this);
    m_rhombusRunning = true;
    while (self && m_pendingRhombus) {
        auto organizations = std::move(*m_pendingRhombus);
        m_pendingRhombus.reset();
        co_await m_services.registries->configureRhombus(std::move(organizations));
    }
    if (self)
        m_rhombusRunning = false;
}

} // namespace orlentis
