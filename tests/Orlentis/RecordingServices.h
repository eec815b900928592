#pragma once

#include "Orlentis/ShellServices.h"
#include "Support/ScriptedGate.h"

#include <QEventLoop>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace orlentis::test {

using Log = std::shared_ptr<QStringList>;

class RecordingAccount : public AccountService {
public:
    explicit RecordingAccount(Log log) : m_log(std::move(log)) {}
    void start() override { m_log->append(QStringLiteral("account.start")); }
    void stop() override { m_log->append(QStringLiteral("account.stop")); }
    std::optional<QString> automationDeviceID() const override { return deviceID; }
    QList<AutomationDevice> automationDevices() const override { return devices; }
    QCoro::Task<void> refreshAutomationDevices() override
    {
        m_log->append(QStringLiteral("account.refreshAutomationDevices"));
        if (refreshGate)
            co_await refreshGate->wait();
    }
    std::optional<QString> deviceID;
    QList<AutomationDevice> devices;
    Gate* refreshGate = nullptr;

private:
    Log m_log;
};

class RecordingDiscovery : public DiscoveryService {
public:
    RecordingDiscovery(Log log, QString name) : m_log(std::move(log)), m_name(std::move(name)) {}
    void start() override { m_log->append(m_name + QStringLiteral(".start")); }
    void stop() override { m_log->append(m_name + QStringLiteral(".stop")); }
    void resumeFromBackground() override { m_log->append(m_name + QStringLiteral(".resumeFromBackground")); }

private:
    Log m_log;
    QString m_name;
};

class RecordingLANSync : public LANSyncService {
public:
    explicit RecordingLANSync(Log log) : m_log(std::move(log)) {}
    void install(LANSyncHooks installed) override { hooks = std::move(installed); }
    void setBackgroundAllowsRunning(bool allowed) override
    {
        LANSyncService::setBackgroundAllowsRunning(allowed);
        m_log->append(QStringLiteral("lanSync.backgroundAllowsRunning=%1").arg(allowed ? u"true" : u"false"));
    }
    void updateRunning(bool readOnly) override
    {
        m_log->append(QStringLiteral("lanSync.updateRunning(readOnly=%1)").arg(readOnly ? u"true" : u"false"));
    }
    void stop() override { m_log->append(QStringLiteral("lanSync.stop")); }
    void refreshName() override { m_log->append(QStringLiteral("lanSync.refreshName")); }
    void observeManagedLock(std::function<bool()>) override { m_log->append(QStringLiteral("lanSync.observeManagedLock")); }
    LANSyncHooks hooks;

private:
    Log m_log;
};

class RecordingEvents : public EventMonitoringService {
public:
    explicit RecordingEvents(Log log) : m_log(std::move(log)) {}
    void configure(const EventMonitoringConfiguration& configuration) override
    {
        last = configuration;
        m_log->append(QStringLiteral("events.configure(active=%1)").arg(configuration.active ? u"true" : u"false"));
    }
    void stop() override { m_log->append(QStringLiteral("events.stop")); }
    EventMonitoringConfiguration last;

private:
    Log m_log;
};

class RecordingManaged : public ManagedDeploymentService {
public:
    explicit RecordingManaged(Log log) : m_log(std::move(log)) {}
    bool allowsCrashReports() const override
    {
        m_log->append(QStringLiteral("managed.allowsCrashReports"));
        return true;
    }
    void recoverHostedSpace(SpaceRegistry&, std::shared_ptr<OfflineDefaultsStore>, bool) override { m_log->append(QStringLiteral("managed.recoverHostedSpace")); }
    void install(ManagedDeploymentHooks installed) override
    {
        hooks = std::move(installed);
        m_log->append(QStringLiteral("managed.install"));
    }
    void setIdentity(const QString&, const QString&) override { m_log->append(QStringLiteral("managed.setIdentity")); }
    void publish() override { m_log->append(QStringLiteral("managed.publish")); }
    void start() override { m_log->append(QStringLiteral("managed.start")); }
    void scenePhaseChanged(ScenePhase) override { m_log->append(QStringLiteral("managed.scenePhaseChanged")); }
    bool hostedSpaceReadOnly() const override { return readOnly; }
    std::optional<QString> hostedSpaceID() const override { return hostedSpace; }
    std::optional<QString> organizationID(const std::optional<QString>& fallback) const override
    {
        return committedOrganization ? committedOrganization : ManagedDeploymentService::organizationID(fallback);
    }
    std::expected<void, QString> removeManagedData() override
    {
        m_log->append(QStringLiteral("managed.removeManagedData"));
        if (removalFails)
            return std::unexpected(QStringLiteral("The Space could not be removed."));
        return {};
    }
    ManagedDeploymentHooks hooks;
    bool readOnly = false;
    std::optional<QString> hostedSpace;
    std::optional<QString> committedOrganization;
    bool removalFails = false;

private:
    Log m_log;
};

class RecordingRegistries : public CameraSystemRegistries {
public:
    explicit RecordingRegistries(Log log) : m_log(std::move(log)) {}
    QCoro::Task<void> configureRhombus(QList<RhombusOrganizationRecord> organizations) override
    {
        QStringList names;
        for (const auto& organization : organizations)
            names.append(organization.name);
        m_log->append(QStringLiteral("rhombus.configure(%1)").arg(names.join(u',')));
        if (rhombusGate)
            co_await rhombusGate->wait();
    }
    void invalidateOnvif(const CameraRecord& camera) override
    {
        m_log->append(QStringLiteral("onvif.invalidate(%1)").arg(camera.endpoint));
    }
    QCoro::Task<void> invalidateUniFi(QUuid) override
    {
        m_log->append(QStringLiteral("uniFi.invalidate"));
        co_return;
    }
    QCoro::Task<void> invalidateRhombus(QUuid) override
    {
        m_log->append(QStringLiteral("rhombus.invalidate"));
        co_return;
    }
    QCoro::Task<void> prewarmRhombus(QList<RhombusOrganizationRecord>) override
    {
        m_log->append(QStringLiteral("rhombus.prewarm"));
        co_return;
    }
    QCoro::Task<void> prewarmUniFi(QList<UniFiProtectSystemRecord>) override
    {
        m_log->append(QStringLiteral("uniFi.prewarm"));
        co_return;
    }
    Gate* rhombusGate = nullptr;

private:
    Log m_log;
};

class RecordingCrashReporting : public CrashReporting {
public:
    explicit RecordingCrashReporting(Log log) : m_log(std::move(log)) {}
    void start(bool allowed) override
    {
        m_log->append(QStringLiteral("crash.start(%1)").arg(allowed ? u"true" : u"false"));
    }

private:
    Log m_log;
};

class RecordingPlayback : public PlaybackSessions {
public:
    explicit RecordingPlayback(Log log) : m_log(std::move(log)) {}
    QCoro::Task<void> stopAll() override
    {
        m_log->append(QStringLiteral("playback.stopAll"));
        if (gate)
            co_await gate->wait();
        m_log->append(QStringLiteral("playback.stopped"));
    }
    void setBackgrounded(bool backgrounded) override
    {
        m_log->append(QStringLiteral("playback.background=%1").arg(backgrounded ? u"true" : u"false"));
    }
    Gate* gate = nullptr;

private:
    Log m_log;
};

} // namespace orlentis::test
