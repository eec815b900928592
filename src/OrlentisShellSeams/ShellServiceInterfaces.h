#pragma once

#include "CameraPersistence/ManagedDeploymentRuntime.h"
#include "Models/CameraDeviceIdentity.h"
#include "Models/CameraRecord.h"
#include "Models/RhombusOrganizationRecord.h"
#include "Models/SpaceID.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "OrlentisShellSeams/LocalConfigurationState.h"
#include "OrlentisShellSeams/ScenePhase.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orlentis {

class OnvifDiscoveryStore;
class UniFiProtectDiscoveryStore;

class CameraAutomationCatalog;
class CameraCatalog;
class LanSyncOfferSource;
class LANSyncCoordinator;
class OfflineDefaultsStore;
class SpaceRegistry;

// The interfaces of the services the application starts, configures and stops; the features
// implement them, and the shell's `ShellServices` holds one of each.
// The services of later subsystems that the application starts, configures and stops. Each is
// an interface whose base class does nothing (the null object), so the start-up, scene-phase and
// termination steps call them in their order whether or not the real service exists yet; a
// subsystem that lands installs its service in `ShellServices::standard()`.

// A device of the account that can run automation actions.
struct AutomationDevice {
    QString id;
    QString name;
    QString model;
    bool operator==(const AutomationDevice&) const = default;
};

class AccountService {
public:
    virtual ~AccountService() = default;
    virtual void start() {}
    virtual void stop() {}
    virtual QString automationAccountID() const { return QStringLiteral("local"); }
    virtual std::optional<QString> automationDeviceID() const { return std::nullopt; }
    virtual QString automationDeviceName() const { return QStringLiteral("This device"); }
    virtual QList<AutomationDevice> automationDevices() const { return {}; }
    virtual QCoro::Task<void> refreshAutomationDevices() { co_return; }
    virtual bool hasAppleSession() const { return false; }
    // A sign-in callback address handed over by a launch; the account checks it.
    virtual void handleSignInCallback(const QString& url) { Q_UNUSED(url); }
    // The settings' Account and Our Apps pages; null when this build has none. The caller owns
    // the page; the page must not outlive the service.
    virtual QWidget* makeAccountPage() { return nullptr; }
    virtual QWidget* makeOurAppsPage() { return nullptr; }
    // Whether the settings offer the Our Apps section now.
    virtual bool showsOurApps() const { return false; }

    // Hooks the application sets once at start-up.
    std::function<void()> deviceRenamed;
    std::function<void(const QString& accountID, const std::optional<QString>& fallbackOrganizationID)> appleSignedIn;
};

// ONVIF or UniFi Protect discovery.
class DiscoveryService {
public:
    virtual ~DiscoveryService() = default;
    virtual void start() {}
    virtual void stop() {}
    virtual void resumeFromBackground() { start(); }
    // What ONVIF discovery found, as the camera catalog takes it.
    virtual QList<CameraDeviceObservation> discoveredCameras() const { return {}; }
    // The store the camera editor's discovery views show; none where this build discovers nothing.
    virtual OnvifDiscoveryStore* onvifStore() { return nullptr; }
    virtual UniFiProtectDiscoveryStore* uniFiProtectStore() { return nullptr; }
};

// What the application hands LAN sync once its catalogs exist.
struct LANSyncHooks {
    SpaceRegistry* registry = nullptr;
    CameraCatalog* cameras = nullptr;
    std::optional<QString> deviceIdentifier;
    std::function<QCoro::Task<void>()> reloadCatalogs;
};

class LANSyncService {
public:
    virtual ~LANSyncService() = default;
    virtual void install(LANSyncHooks hooks) { Q_UNUSED(hooks); }
    virtual void setBackgroundAllowsRunning(bool allowed) { m_backgroundAllowsRunning = allowed; }
    bool backgroundAllowsRunning() const { return m_backgroundAllowsRunning; }
    virtual void updateRunning(bool hostedSpaceReadOnly) { Q_UNUSED(hostedSpaceReadOnly); }
    virtual void stop() {}
    virtual void refreshName() {}
    virtual void observeManagedLock(std::function<bool()> hostedSpaceReadOnly) { Q_UNUSED(hostedSpaceReadOnly); }
    // The offers the main window asks about; none without LAN sync.
    virtual LanSyncOfferSource* offers() { return nullptr; }
    // The coordinator the LAN Sync settings page shows; null where LAN sync does not run.
    virtual LANSyncCoordinator* coordinator() const { return nullptr; }
    // Where this device's configuration came from, for the offer's sentence.
    virtual LocalConfigurationState localConfiguration() const { return {}; }

    // Brings the main window forward; the scenes set it.
    std::function<void()> showLibraryWindow;

private:
    bool m_backgroundAllowsRunning = false;
};

struct EventMonitoringConfiguration {
    QList<CameraRecord> cameras;
    QList<UniFiProtectSystemRecord> systems;
    QList<RhombusOrganizationRecord> organizations;
    SpaceID scope;
    std::optional<QString> deviceID;
    QSet<QString> eligibleDeviceIDs;
    bool active = false;
    bool operator==(const EventMonitoringConfiguration&) const = default;
};

class EventMonitoringService {
public:
    virtual ~EventMonitoringService() = default;
    virtual void configure(const EventMonitoringConfiguration& configuration) { Q_UNUSED(configuration); }
    virtual void stop() {}
};

// What the application hands the managed deployment's controller.
struct ManagedDeploymentHooks {
    SpaceRegistry* registry = nullptr;
    std::shared_ptr<OfflineDefaultsStore> store;
    std::function<QCoro::Task<void>()> reloadCatalogs;
    std::function<QCoro::Task<void>(ManagedConnectionChanges)> invalidateConnections;
    std::function<void()> rebind;
    std::function<void()> reloadAutoStart;
    std::function<double()> randomUnit;
};

class ManagedDeploymentService {
public:
    virtual ~ManagedDeploymentService() = default;
    // Whether the managed settings and the stored deployment record let crash reports go out.
    virtual bool allowsCrashReports() const { return true; }
    // Recovers an interrupted commit and, while the deployment's restrictions hold, makes the
    // hosted Space active and locks it.
    virtual void recoverHostedSpace(SpaceRegistry& registry, std::shared_ptr<OfflineDefaultsStore> store,
                                    bool hasAppleSession)
    {
        Q_UNUSED(registry);
        Q_UNUSED(store);
        Q_UNUSED(hasAppleSession);
    }
    virtual void install(ManagedDeploymentHooks hooks) { Q_UNUSED(hooks); }
    virtual void setIdentity(const QString& appVersion, const QString& deviceID)
    {
        Q_UNUSED(appVersion);
        Q_UNUSED(deviceID);
    }
    // Publishes the state derived from the managed settings once.
    virtual void publish() {}
    virtual void start() {}
    virtual void scenePhaseChanged(ScenePhase phase) { Q_UNUSED(phase); }
    virtual void foregroundPlaybackChanged(bool inForeground) { Q_UNUSED(inForeground); }
    virtual bool hostedSpaceReadOnly() const { return false; }
    virtual bool showsManagedViewer() const { return false; }
    // The Space hosting the managed configuration, if this device hosts one.
    virtual std::optional<QString> hostedSpaceID() const { return std::nullopt; }
    // The organization of the committed managed configuration, else the fallback when not empty.
    virtual std::optional<QString> organizationID(const std::optional<QString>& fallback) const
    {
        if (fallback && !fallback->isEmpty())
            return fallback;
        return std::nullopt;
    }
    // Discards the hosted Space's managed configuration; the error is a sentence.
    virtual std::expected<void, QString> removeManagedData() { return {}; }
};

// The shared session registries of ONVIF streams, UniFi Protect and Rhombus.
class CameraSystemRegistries {
public:
    virtual ~CameraSystemRegistries() = default;
    // Forgets the camera's resolved ONVIF stream (the shared ONVIF stream registry).
    virtual void invalidateOnvif(const CameraRecord& camera);
    virtual QCoro::Task<void> invalidateUniFi(QUuid systemID)
    {
        Q_UNUSED(systemID);
        co_return;
    }
    virtual QCoro::Task<void> invalidateRhombus(QUuid organizationID)
    {
        Q_UNUSED(organizationID);
        co_return;
    }
    virtual QCoro::Task<void> configureRhombus(QList<RhombusOrganizationRecord> organizations)
    {
        Q_UNUSED(organizations);
        co_return;
    }
    virtual QCoro::Task<void> prewarmRhombus(QList<RhombusOrganizationRecord> organizations)
    {
        Q_UNUSED(organizations);
        co_return;
    }
    virtual QCoro::Task<void> prewarmUniFi(QList<UniFiProtectSystemRecord> systems)
    {
        Q_UNUSED(systems);
        co_return;
    }
};

// Every live playback on screen, stopped together when the application quits.
class PlaybackSessions {
public:
    virtual ~PlaybackSessions() = default;
    // Stops every session; from the first call on no session starts any more.
    virtual QCoro::Task<void> stopAll() { co_return; }
    // The application went to the background (true) or came back: a recording stops with its
    // reason and is saved, and no capture starts until it is back.
    virtual void setBackgrounded(bool backgrounded) { Q_UNUSED(backgrounded); }
};

// Made before the windows that hold the playback (the application's delegate needs it first); it
// reaches them once `target` is set.
class PlaybackSessionsForwarder : public PlaybackSessions {
public:
    PlaybackSessions* target = nullptr;
    QCoro::Task<void> stopAll() override
    {
        if (target)
            co_await target->stopAll();
    }
    void setBackgrounded(bool backgrounded) override
    {
        if (target)
            target->setBackgrounded(backgrounded);
    }
};

class CrashReporting {
public:
    virtual ~CrashReporting() = default;
    virtual void start(bool allowed) { Q_UNUSED(allowed); }
};

} // namespace orlentis
