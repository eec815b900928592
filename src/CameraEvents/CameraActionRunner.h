#pragma once

#include "CameraAutomation/CameraActionFailure.h"
#include "CameraAutomation/CameraActionResult.h"
#include "CameraPersistence/CameraActionAdmissionStore.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "Models/CameraActionAssignment.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraEvent.h"
#include "Models/CameraRecord.h"
#include "Models/EventValue.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

namespace orlentis {

// The clocks of the runner; tests pass their own.
struct CameraActionRunnerEnvironment {
    std::shared_ptr<nimbra::WallClock> clock = nimbra::WallClock::system();
    std::shared_ptr<nimbra::MonotonicClock> monotonic = nimbra::MonotonicClock::system();
};

// Turns camera events into action runs: drops repeated property states, matches the catalog's
// rules and this device's assignments, validates, caps the queue at 32, asks the admission store,
// and runs at most four jobs at a time, each re-checked against the current catalog and cameras
// when it starts and after every configuration change. Every step that creates or ends a run is
// written to the catalog's history. Main thread only.
class CameraActionRunner : public QObject {
    Q_OBJECT

public:
    using Outcome = std::expected<CameraActionResult, CameraActionFailure>;
    // Performs one action: the action, the event, the camera, the execution's identifier and the
    // run's stop.
    using Execute = std::function<QCoro::Task<Outcome>(CameraActionDefinition, CameraEvent, CameraRecord, QUuid,
                                                       std::stop_token)>;

    using Environment = CameraActionRunnerEnvironment;

    // A snapshot taken when a job is admitted.
    struct Job {
        CameraActionExecution execution;
        CameraActionAssignment assignment;
        CameraActionDefinition action;
        CameraEvent event;
        CameraRecord camera;
        QString scope;
    };

    static constexpr qsizetype kStateKeyLimit = 4096;
    static constexpr qsizetype kJobLimit = 32;
    static constexpr qsizetype kRunningLimit = 4;

    static QString queueFullText();
    static QString repeatTimeoutText();
    static QString cancelledText();
    static QString staleText();

    CameraActionRunner(CameraAutomationCatalog& catalog, CameraActionAdmissionStore& admission, Execute execute,
                       Environment environment = {}, QObject* parent = nullptr);
    ~CameraActionRunner() override;

    // The Space, this device's automation identifier, the devices allowed to run automations and
    // the cameras of the Space. A changed Space or device cancels everything.
    void configure(const QString& scope, const std::optional<QString>& deviceID, const QSet<QString>& eligibleDeviceIDs,
                   const QList<CameraRecord>& cameras);
    void handle(const CameraEvent& event);
    // Withdraws waiting and running jobs that no longer hold, then starts waiting ones.
    void configurationChanged();
    // Cancels every waiting and running job and forgets the state table; running jobs that end
    // later record nothing.
    void cancelAll();
    // Events may have been missed: the next state of every source counts as new.
    void connectionGap();

    qsizetype pendingCount() const { return qsizetype(m_pending.size()) + qsizetype(m_active.size()); }
    qsizetype runningCount() const { return qsizetype(m_active.size()); }
    qsizetype stateCount() const { return qsizetype(m_state.size()); }

    // The key of the last known state of what the event reports. It starts with the camera, so two
    // camera records of one device (two channels, two qualities) keep their own states.
    static QString stateKey(const CameraEvent& event);
    // The identity of one delivery of an event, for the admission store's duplicate check.
    static std::optional<QString> deliveryKey(const CameraEvent& event);

private:
    struct Active {
        Job job;
        std::stop_source stop;
    };

    bool passesStateTable(const CameraEvent& event);
    void drain();
    bool isCurrent(const Job& job, bool checkRevision) const;
    QCoro::Task<void> run(Job job, std::int64_t generation, std::stop_token stop);
    void record(CameraActionExecution execution);
    void recordCancelled(Job job, const QString& message);
    bool deviceEligible() const;

    CameraAutomationCatalog& m_catalog;
    CameraActionAdmissionStore& m_admission;
    Execute m_execute;
    Environment m_environment;
    nimbra::NimbraLogger m_logger{QStringLiteral("Automation")};
    std::deque<Job> m_pending;
    std::map<QUuid, Active> m_active;
    QHash<QString, EventValue> m_state;
    QHash<QUuid, CameraRecord> m_cameras;
    QString m_scope;
    std::optional<QString> m_deviceID;
    QSet<QString> m_eligibleDeviceIDs;
    std::int64_t m_generation = 0;
};

} // namespace orlentis
