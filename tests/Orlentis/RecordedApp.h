#pragma once

#include "Orlentis/OrlentisApp.h"

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "Platform/DefaultsDatabase.h"
#include "RecordingServices.h"
#include "Support/TestEnvironment.h"

namespace orlentis::test {

// An application over recording fakes; every service writes what it is asked into one log.
struct RecordedApp {
    explicit RecordedApp(std::function<std::expected<QString, QString>(const QString&)> deviceIdentifier =
                             [](const QString&) { return QStringLiteral("DEVICE-ID"); },
                         std::unique_ptr<LANSyncService> realLanSync = nullptr,
                         std::unique_ptr<CameraSystemRegistries> realRegistries = nullptr)
        : log(std::make_shared<QStringList>())
    {
        ShellServices services;
        auto accountFake = std::make_unique<RecordingAccount>(log);
        account = accountFake.get();
        services.account = std::move(accountFake);
        if (realLanSync) {
            services.lanSync = std::move(realLanSync);
        } else {
            auto lanSyncFake = std::make_unique<RecordingLANSync>(log);
            lanSync = lanSyncFake.get();
            services.lanSync = std::move(lanSyncFake);
        }
        auto managedFake = std::make_unique<RecordingManaged>(log);
        managed = managedFake.get();
        services.managed = std::move(managedFake);
        if (realRegistries) {
            services.registries = std::move(realRegistries);
        } else {
            auto registriesFake = std::make_unique<RecordingRegistries>(log);
            registries = registriesFake.get();
            services.registries = std::move(registriesFake);
        }
        services.crashReporting = std::make_unique<RecordingCrashReporting>(log);
        auto playbackFake = std::make_unique<RecordingPlayback>(log);
        playback = playbackFake.get();
        services.playback = std::move(playbackFake);
        services.makeOnvifDiscovery = [log = log] { return std::make_unique<RecordingDiscovery>(log, QStringLiteral("onvif")); };
        services.makeUniFiDiscovery = [log = log] { return std::make_unique<RecordingDiscovery>(log, QStringLiteral("uniFi")); };
        services.makeEventMonitoring = [this](CameraAutomationCatalog&) {
            auto made = std::make_unique<RecordingEvents>(log);
            events = made.get();
            return made;
        };

        OrlentisApp::Environment environment;
        environment.store = std::make_shared<OfflineDefaultsStore>(
            *DefaultsDatabase::open(temporaryHome() + QStringLiteral("/defaults.sqlite")));
        environment.deviceIdentifier = std::move(deviceIdentifier);
        environment.configureLogging = [log = log] { log->append(QStringLiteral("logging")); };
        environment.trace = [log = log](const QString& step) {
            if (step != u"logging")
                log->append(QStringLiteral("step:") + step);
        };
        environment.now = [this] { return now; };
        environment.sleep = [this](std::chrono::milliseconds) -> QCoro::Task<void> { co_await watchdog.wait(); };
        app = std::make_unique<OrlentisApp>(std::move(services), std::move(environment));
    }

    // The log so far, and the log cleared.
    QStringList take()
    {
        QStringList taken = *log;
        log->clear();
        return taken;
    }

    Log log;
    RecordingAccount* account = nullptr;
    RecordingLANSync* lanSync = nullptr; // null when a real LAN sync service was given
    RecordingManaged* managed = nullptr;
    RecordingRegistries* registries = nullptr; // null when real registries were given
    RecordingPlayback* playback = nullptr;
    RecordingEvents* events = nullptr;
    Gate watchdog;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::unique_ptr<OrlentisApp> app;
};

} // namespace orlentis::test
