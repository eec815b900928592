#pragma once

#include "CameraPersistence/SpaceStore.h"
#include "Models/CameraActionDevice.h"
#include "Orlentis/AutoStartController.h"
#include "CameraProtect/UniFiProtectConsoleAddressUpdater.h"
#include "Orlentis/OnvifCameraAddressUpdater.h"
#include "Orlentis/ShellServices.h"
#include "Orlentis/UpdateModel.h"
#include "OrlentisShellSeams/ScenePhase.h"
#include "OrlentisShellSeams/SettingsRequests.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class AutoStartController;
class AutoStartPreferences;
class CameraAutomationCatalog;
class CameraCatalog;
class CameraGroupCatalog;
class LibraryFolderCatalog;
class MenuBarPreferences;
class OfflineDefaultsStore;
class OnvifCameraAddressUpdater;
class OrlentisApplicationDelegate;
class RhombusOrganizationCatalog;
class SettingsRequests;
class SpaceRegistry;
class UniFiProtectSystemCatalog;

// An object made by its factory the first time it is read, then kept. Main thread only.
template <typename T>
class FirstUse {
public:
    explicit FirstUse(std::function<std::unique_ptr<T>()> make) : m_make(std::move(make)) {}
    T& get()
    {
        if (!m_object)
            m_object = m_make();
        return *m_object;
    }
    T* ifMade() const { return m_object.get(); }
    void reset() { m_object.reset(); }

private:
    std::function<std::unique_ptr<T>()> m_make;
    std::unique_ptr<T> m_object;
};

// The application object: its constructor is the start-up sequence of the whole program, and it
// owns every store, catalog and service for the life of the process. Discovery, LAN sync and
// event monitoring start later, when the library window's content is shown; scene phases and
// Space changes are followed here; the delegate runs the stop-services step on quit.
// Main thread only.
class OrlentisApp : public QObject {
    Q_OBJECT

public:
    struct Environment {
        std::shared_ptr<OfflineDefaultsStore> store; // the shared settings store when null
        // This device's identifier for the application; the real device identity when empty.
        std::function<std::expected<QString, QString>(const QString& bundleID)> deviceIdentifier;
        std::function<void()> configureLogging; // AppLog::configure when empty
        // Told the name of each start-up step as it runs (tests record the order).
        std::function<void(const QString& step)> trace;
        // Monotonic now for Auto Start; steady_clock when empty.
        std::function<std::chrono::steady_clock::time_point()> now;
        // Playback the delegate stops at quit when the services bring none.
        PlaybackSessions* playback = nullptr;
        // The delegate's watchdog sleep (tests pass a manual one).
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
    };

    OrlentisApp(ShellServices services, Environment environment, QObject* parent = nullptr);
    ~OrlentisApp() override;

    OrlentisApplicationDelegate& applicationDelegate() { return *m_delegate; }
    // The device-wide settings store (window frames and other preferences of this computer).
    const std::shared_ptr<OfflineDefaultsStore>& settingsStore() const { return m_store; }
    const std::optional<QString>& deviceIdentifier() const { return m_deviceID; }
    SpaceRegistry& spaceRegistry() { return *m_spaceRegistry; }
    CameraCatalog& cameraCatalog() { return *m_cameraCatalog; }
    // The settings store every catalog of this run reads and writes.
    const OfflineDefaultsStore& store() const { return *m_store; }
    OfflineDefaultsStore& store() { return *m_store; }
    CameraGroupCatalog& groupCatalog() { return *m_groupCatalog; }
    LibraryFolderCatalog& folderCatalog() { return *m_folderCatalog; }
    UniFiProtectSystemCatalog& uniFiSystemCatalog() { return *m_uniFiSystemCatalog; }
    RhombusOrganizationCatalog& rhombusCatalog() { return *m_rhombusCatalog; }
    CameraAutomationCatalog& automationCatalog() { return *m_automationCatalog; }
    AutoStartPreferences& autoStartPreferences() { return *m_autoStartPreferences; }
    MenuBarPreferences& menuBarPreferences() { return *m_menuBarPreferences; }
    AccountService& accountModel() { return *m_services.account; }
    LANSyncService& lanSync() { return *m_services.lanSync; }
    ManagedDeploymentService& managedConfiguration() { return *m_services.managed; }
    SettingsRequests& settingsRequests() { return m_settingsRequests.get(); }
    UpdateModel& updates() { return m_updates.get(); }
    AutoStartController& autoStart() { return m_autoStart.get(); }
    DiscoveryService& onvifDiscovery() { return m_onvifDiscovery.get(); }
    DiscoveryService& uniFiDiscovery() { return m_uniFiDiscovery.get(); }
    OnvifCameraAddressUpdater& onvifAddressUpdater() { return m_onvifAddressUpdater.get(); }
    UniFiProtectConsoleAddressUpdater& uniFiAddressUpdater() { return m_uniFiAddressUpdater.get(); }
    EventMonitoringService& eventCoordinator() { return m_eventCoordinator.get(); }

    QList<CameraActionDevice> eligibleActionDevices() const;
    void configureEventMonitoring(std::optional<bool> activeOverride = std::nullopt);
    void updateLANSyncRunning();
    // The start-up work each time the library workspace is shown.
    QCoro::Task<void> startLibraryServices();
    void stopLibraryServices();
    void handleScenePhase(ScenePhase phase);
    void activeSpaceDidChange();
    // The library window's content was shown: the managed watch starts and, unless the managed
    // viewer stands in for the workspace, the start-up work runs.
    void libraryContentShown();

    // After a sign-in with Apple: the managed configuration stays whoever signed in (only an
    // administrator of the deploying organization removes it, and only when asked).
    void appleSignedIn(const QString& accountID, const std::optional<QString>& fallbackOrganizationID);

    // After a managed configuration changed connections: forgets what the changed cameras,
    // systems and organizations had resolved, then pre-warms and configures the registries again.
    QCoro::Task<void> invalidateConnections(ManagedConnectionChanges changes);

    // The library's refresh: the camera, group, UniFi Protect and Rhombus catalogs one after
    // another, then discovery again and the systems' sessions pre-warmed.
    QCoro::Task<void> refreshLibrary();
    // Deletes a confirmed camera and everything in the library that refers to it.
    QCoro::Task<void> deleteCamera(CameraRecord camera);
    // Reloads the seven catalogs one after another.
    QCoro::Task<void> reloadCatalogs();
    // Rebinds every per-Space object to the active Space.
    void rebindToActiveSpace();
    // Configures the Rhombus registry with these organizations. Calls are serialized and the
    // latest wins: an earlier list still waiting is dropped.
    void configureRhombus(QList<RhombusOrganizationRecord> organizations);

private:
    void trace(const QString& step) const;
    QCoro::Task<void> runRhombusConfiguration();
    void observeLibrary();
    // Hands what discovery finds to the address updaters, once the discovery services exist.
    void observeDiscovery();
    void readdressFromDiscovery();

    ShellServices m_services;
    Environment m_environment;
    std::unique_ptr<PlaybackSessions> m_nullPlayback;
    PlaybackSessions* m_playback = nullptr;
    std::unique_ptr<OrlentisApplicationDelegate> m_delegate;
    FirstUse<SettingsRequests> m_settingsRequests;
    FirstUse<UpdateModel> m_updates;
    FirstUse<AutoStartController> m_autoStart;
    FirstUse<DiscoveryService> m_onvifDiscovery;
    FirstUse<DiscoveryService> m_uniFiDiscovery;
    FirstUse<OnvifCameraAddressUpdater> m_onvifAddressUpdater;
    FirstUse<UniFiProtectConsoleAddressUpdater> m_uniFiAddressUpdater;
    bool m_observingDiscovery = false;
    FirstUse<EventMonitoringService> m_eventCoordinator;
    std::shared_ptr<OfflineDefaultsStore> m_store;
    std::optional<QString> m_deviceID;
    std::unique_ptr<SpaceRegistry> m_spaceRegistry;
    std::unique_ptr<AutoStartPreferences> m_autoStartPreferences;
    std::unique_ptr<MenuBarPreferences> m_menuBarPreferences;
    std::unique_ptr<CameraCatalog> m_cameraCatalog;
    std::unique_ptr<CameraGroupCatalog> m_groupCatalog;
    std::unique_ptr<LibraryFolderCatalog> m_folderCatalog;
    std::unique_ptr<UniFiProtectSystemCatalog> m_uniFiSystemCatalog;
    std::unique_ptr<RhombusOrganizationCatalog> m_rhombusCatalog;
    std::unique_ptr<CameraAutomationCatalog> m_automationCatalog;
    std::optional<QList<RhombusOrganizationRecord>> m_pendingRhombus;
    bool m_rhombusRunning = false;
};

} // namespace orlentis
