#pragma once

#include "CameraAutomation/CameraActionExecutor.h"
#include "CameraEvents/CameraActionRunner.h"
#include "CameraEvents/CameraEventStream.h"
#include "CameraONVIF/OnvifEventCameraBinding.h"
#include "CameraPersistence/CameraActionAdmissionStore.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraRhombus/RhombusEventParser.h"
#include "Models/CameraRecord.h"
#include "Models/RhombusOrganizationRecord.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/NimbraLogger.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// How the coordinator makes its streams and action side; tests put scripted ones in.
struct CameraEventCoordinatorDependencies {
    std::function<std::unique_ptr<CameraEventStream>(const QUrl& endpoint, const QString& username, const QString& password,
                                                     const QString& connectionID, std::vector<OnvifEventCameraBinding> bindings)>
        makeOnvif;
    std::function<std::unique_ptr<CameraEventStream>(const UniFiProtectSystemRecord& system, std::vector<CameraRecord> cameras)>
        makeProtect;
    std::function<std::unique_ptr<CameraEventStream>(const RhombusOrganizationRecord& organization, const QString& connectionID,
                                                     std::vector<RhombusEventParser::Binding> bindings)>
        makeRhombus;
    // The executor's captures (snapshots and recordings); the event-triggered capture when empty.
    std::unique_ptr<EventMediaCapturing> media;
    CameraActionExecutor::Options executorOptions;
    // The settings store of the admission store; the process-wide one when empty.
    std::shared_ptr<OfflineDefaultsStore> admissionStore;
    CameraActionRunner::Environment runnerEnvironment;

    // The real sources: ONVIF pull points, the Protect registry's clients, the Rhombus registry's.
    static CameraEventCoordinatorDependencies standard(std::unique_ptr<EventMediaCapturing> media);
};

// Watches the events of the monitored cameras of the active Space: one stream per ONVIF device
// connection, UniFi Protect system and Rhombus organization. Learned types and events go to the
// catalog, events then to the action runner, and stream statuses become a status text per camera.
// Configure is called often and restarts monitoring only when something it depends on changed.
// Main thread only.
class CameraEventCoordinator : public QObject {
    Q_OBJECT

public:
    using Dependencies = CameraEventCoordinatorDependencies;

    CameraEventCoordinator(CameraAutomationCatalog& catalog, Dependencies dependencies, QObject* parent = nullptr);
    ~CameraEventCoordinator() override;

    void configure(const QList<CameraRecord>& cameras, const QList<UniFiProtectSystemRecord>& systems,
                   const QList<RhombusOrganizationRecord>& rhombusOrganizations, const QString& scope,
                   const std::optional<QString>& deviceID, const QSet<QString>& eligibleDeviceIDs, bool active);
    // Ends monitoring, cancels every action run and capture, and flushes the catalog.
    void stop();

    const QHash<QUuid, QString>& statuses() const { return m_statuses; }
    bool isEnabled() const { return m_enabled; }
    int generation() const { return m_generation; }
    qsizetype streamCount() const { return qsizetype(m_eventStreams.size()); }
    CameraActionRunner& runner() { return *m_runner; }
    CameraActionExecutor& executor() { return *m_executor; }

    // The identity of what monitoring depends on in a camera record.
    static QString monitoringSignature(const CameraRecord& camera);

Q_SIGNALS:
    void statusesChanged();

private:
    void startSubscriptions();
    void subscribe(std::shared_ptr<CameraEventStream> stream);
    QCoro::Task<void> pump(std::weak_ptr<CameraEventStream> stream, int generation);
    void receive(const EventStreamUpdate& update, int generation);
    void stopAll(std::vector<std::shared_ptr<CameraEventStream>> streams);
    QCoro::Task<void> finishStopping(std::shared_ptr<CameraEventStream> stream);

    CameraAutomationCatalog& m_catalog;
    Dependencies m_dependencies;
    nimbra::NimbraLogger m_logger{QStringLiteral("Automation")};
    std::unique_ptr<CameraActionExecutor> m_executor;
    std::unique_ptr<CameraActionAdmissionStore> m_admission;
    std::unique_ptr<CameraActionRunner> m_runner;
    QHash<QUuid, QString> m_statuses;
    std::vector<std::shared_ptr<CameraEventStream>> m_eventStreams;
    // Streams still ending (an ONVIF device's Unsubscribe under way). Only the coordinator holds
    // them, not the tasks that wait on them: whatever has not ended when it goes is destroyed with
    // it, which ends its requests and its network objects while the application still lives.
    std::vector<std::shared_ptr<CameraEventStream>> m_stopping;
    int m_generation = 0;
    bool m_enabled = false;
    QList<CameraRecord> m_cameras;
    QList<UniFiProtectSystemRecord> m_systems;
    std::shared_ptr<QList<UniFiProtectSystemRecord>> m_systemsSource = std::make_shared<QList<UniFiProtectSystemRecord>>();
    QList<RhombusOrganizationRecord> m_organizations;
    QString m_scope;
    std::optional<QString> m_deviceID;
    QSet<QString> m_deviceIDs;
    QSet<QUuid> m_monitored;
    QSet<QUuid> m_deviceWide;
};

} // namespace orlentis
