#pragma once

#include "CameraPersistence/CameraAutomationConfiguration.h"
#include "CameraPersistence/CameraAutomationObservations.h"
#include "CameraPersistence/SpaceStore.h"
#include "CameraPersistence/StoreError.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraEvent.h"
#include "Models/EventTypeDescriptor.h"
#include "Models/LearnedCameraEventType.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace orlentis {

// The learned event catalog is full: new event types are not kept (events still run rules).
struct AutomationCatalogError {
    enum class Kind { eventLimit };
    Kind kind = Kind::eventLimit;
    QString message() const;
    bool operator==(const AutomationCatalogError&) const = default;
};

// The clock and timer of the catalog; tests pass their own.
struct CameraAutomationCatalogEnvironment {
    // Runs `work` after `delay` unless the returned function is called first.
    using Schedule = std::function<std::function<void()>(std::chrono::nanoseconds delay, std::function<void()> work)>;
    std::shared_ptr<nimbra::WallClock> clock = nimbra::WallClock::system();
    Schedule schedule; // a main-thread timer when empty

    // Precise single-shot timers owned by `owner`, on its thread.
    static Schedule timers(QObject* owner);
};

// The automation of one Space: the configuration in its shared tier (actions, rules, assignments,
// monitored and device-wide cameras) and this device's observations in its local tier (learned
// event types, the execution history). Main thread only.
//
// Configuration edits are written at once and return their outcome: saved, refused while the
// managed deployment holds the Space (the stored configuration is then published again), or
// failed (published as `lastError`, the published values unchanged). Observations are published
// at once and written in the background, in order, on the catalog's queue: learned types and
// samples at most once per two seconds, executions at each change. A failed observation write
// keeps what is shown and reports it as `lastError`; the next write stores everything again.
class CameraAutomationCatalog : public QObject {
    Q_OBJECT

public:
    using Error = std::variant<StoreError, AutomationCatalogError>;
    // Refusal by the managed deployment is StoreError::managedSpaceReadOnly().
    using EditResult = std::expected<void, StoreError>;
    using Schedule = CameraAutomationCatalogEnvironment::Schedule;
    using Environment = CameraAutomationCatalogEnvironment;

    static constexpr qsizetype kLearnedTypeLimit = 1024;
    static constexpr qsizetype kLearnedTypesPerCamera = 256;
    static constexpr qsizetype kSamplesPerType = 2;
    static constexpr qsizetype kSampleByteLimit = 16'384;
    static constexpr qsizetype kHistoryLimit = 200;
    // Bounds on what a device can make the catalog keep for one type.
    static constexpr qsizetype kFieldTypeLimit = 512;
    static constexpr qsizetype kTextByteLimit = 1024;
    static constexpr std::chrono::seconds kObservationSaveDelay{2};

    static OfflineDefaultsKey<CameraAutomationConfiguration> configurationKey();
    static OfflineDefaultsKey<CameraAutomationObservations> observationsKey();

    // Binds to the Space and reads it before returning.
    explicit CameraAutomationCatalog(SpaceStore store, Environment environment = {}, QObject* parent = nullptr);
    ~CameraAutomationCatalog() override;

    const QList<CameraActionDefinition>& actions() const { return m_actions; }
    const QList<CameraEventRule>& rules() const { return m_rules; }
    const QList<CameraActionAssignment>& assignments() const { return m_assignments; }
    const QSet<QUuid>& monitoredCameraIDs() const { return m_monitoredCameraIDs; }
    const QSet<QUuid>& deviceWideCameraIDs() const { return m_deviceWideCameraIDs; }
    const QList<LearnedCameraEventType>& learnedTypes() const { return m_learnedTypes; }
    const QList<CameraActionExecution>& history() const { return m_history; }
    const std::optional<Error>& lastError() const { return m_lastError; }
    // The user-facing sentence of `lastError` (without the store's key), empty when none.
    QString lastErrorMessage() const;
    const SpaceID& spaceID() const { return m_store.spaceID; }
    const QString& scopeID() const { return m_store.spaceID.rawValue; }
    // The configuration as published: lists in their published order.
    CameraAutomationConfiguration configuration() const;
    bool hasPendingObservationSave() const { return bool(m_cancelObservationSave); }

    // Rereads the bound Space; finishes once it is published.
    QFuture<void> load();
    // Binds to another Space (flushing the observations to the old one first); the same Space
    // changes nothing.
    void rebind(const SpaceStore& store);
    // Writes the observations now, after any write still queued, and cancels a pending save.
    void flush();

    EditResult upsertAction(const CameraActionDefinition& action);
    EditResult deleteAction(const CameraActionDefinition& action);
    EditResult upsertRule(const CameraEventRule& rule);
    EditResult deleteRule(const CameraEventRule& rule);
    // The rule, and in place of its assignments those of `assignments` that name it.
    EditResult saveRule(const CameraEventRule& rule, const QList<CameraActionAssignment>& assignments);
    EditResult upsertAssignment(const CameraActionAssignment& assignment);
    EditResult deleteAssignment(const CameraActionAssignment& assignment);
    EditResult setMonitoring(const QUuid& cameraID, bool enabled);
    EditResult setDeviceWideEvents(const QUuid& cameraID, bool enabled);
    // Removes a deleted camera from both sets and its learned types, except the descriptors of the
    // types its remaining rules name (without samples); rules, assignments and history stay. The
    // outcome is the configuration's, or the observations' when only they changed.
    EditResult forgetCamera(const QUuid& cameraID);

    // Adds or merges a learned type; a full catalog refuses new types and sets `eventLimit`.
    void learn(const QUuid& cameraID, const EventTypeDescriptor& descriptor);
    // Learns the event's type, counts it and keeps it as the newest sample.
    void observe(const CameraEvent& event);
    // Puts the execution first in the history (replacing its earlier state) and writes it.
    void recordExecution(const CameraActionExecution& execution);
    // Replaces, where they stand, the runs that `change` answers a new state for (a capture that
    // moved since), and writes the history once when any did.
    void updateExecutions(const std::function<std::optional<CameraActionExecution>(const CameraActionExecution&)>& change);
    void clearHistory();

Q_SIGNALS:
    void actionsChanged();
    void rulesChanged();
    void assignmentsChanged();
    void monitoredCameraIDsChanged();
    void deviceWideCameraIDsChanged();
    void learnedTypesChanged();
    void historyChanged();
    void lastErrorChanged();

private:
    void reload();
    void apply(CameraAutomationConfiguration configuration);
    EditResult persist(const CameraAutomationConfiguration& configuration);
    void scheduleObservationSave();
    void cancelObservationSave();
    // The observations as the queue writes them: each learned type encoded once per change.
    struct ObservationSnapshot {
        std::shared_ptr<OfflineDefaultsStore> store;
        QString key;
        QJsonArray learnedTypes;
        QList<CameraActionExecution> history;
        std::expected<void, StoreError> write() const;
    };
    ObservationSnapshot observationSnapshot();
    // Writes the current observations on the queue: waiting for the outcome, or reporting it later.
    std::expected<void, StoreError> writeObservationsNow();
    void writeObservationsInBackground();
    void observationWriteFinished(const std::expected<void, StoreError>& result, std::uint64_t sequence,
                                  std::uint64_t bind, bool refusedBefore);
    void saveSucceeded();
    void setLastError(std::optional<Error> error);

    SpaceStore m_store;
    Environment m_environment;
    nimbra::NimbraLogger m_logger{QStringLiteral("Automation")};
    QList<CameraActionDefinition> m_actions;
    QList<CameraEventRule> m_rules;
    QList<CameraActionAssignment> m_assignments;
    QSet<QUuid> m_monitoredCameraIDs;
    QSet<QUuid> m_deviceWideCameraIDs;
    QList<LearnedCameraEventType> m_learnedTypes;
    // The stored form of each learned type, undefined once it changed; parallel to m_learnedTypes.
    std::vector<QJsonValue> m_encodedLearnedTypes;
    QList<CameraActionExecution> m_history;
    std::optional<Error> m_lastError;
    std::function<void()> m_cancelObservationSave;
    // A new type was refused since the observations were last written: a write that succeeds
    // keeps `eventLimit` instead of clearing it.
    bool m_refusedSinceWrite = false;
    std::uint64_t m_bindGeneration = 0;
    std::uint64_t m_writeSequence = 0;    // observation writes started
    std::uint64_t m_reportedSequence = 0; // the latest whose outcome was published
    // Last, so it is destroyed first: queued writes complete with the members alive.
    nimbra::SerialQueue m_queue{QStringLiteral("Orlentis.CameraAutomationCatalog")};
};

} // namespace orlentis
