#pragma once

#include "Models/EventStreamUpdate.h"
#include "Models/EventValue.h"
#include "NimbraCore/Date.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

namespace orlentis {

// Turns what the Rhombus API answers to the event poller (policy alerts, the event types a
// device advertises, camera states, unhealthy-device alerts) into event stream updates for the
// application cameras bound to each Rhombus device, remembering what it already reported so an
// unchanged record reports nothing. A plain value: the poller copies it before a poll whose
// updates may still be discarded. Never fails: records it cannot use are skipped.
class RhombusEventParser {
public:
    static constexpr std::size_t kAlertOrderCap = 2048;
    static constexpr int kFieldTypeDepthLimit = 5;
    static constexpr std::size_t kFieldTypeKeyLimit = 96;

    struct Binding {
        QUuid cameraID;
        QString deviceUUID;
        bool operator==(const Binding&) const = default;
    };

    struct AlertState {
        bool finalized = false;
        QStringList triggers;
        std::optional<double> durationSeconds;
        std::optional<nimbra::Date> startedAt;
        bool operator==(const AlertState&) const = default;
    };

    RhombusEventParser(QString connectionID, const std::vector<Binding>& bindings);

    void setBindings(const std::vector<Binding>& bindings);
    // The bound device UUIDs in ascending order.
    QStringList deviceUUIDs() const;
    // The start of the oldest alert still open.
    std::optional<nimbra::Date> earliestOpenAlertDate() const;
    // Forgets the camera-state baseline after a poll that may have missed changes.
    void resetAfterGap() { m_deviceState.clear(); }

    std::vector<EventStreamUpdate> advertisedUpdates(const QString& deviceUUID, const QStringList& eventTypes) const;
    std::vector<EventStreamUpdate> alertUpdates(const std::vector<EventValue>& alerts, nimbra::Date receivedAt,
                                                nimbra::Date monitoringSince);
    std::vector<EventStreamUpdate> deviceUpdates(const std::vector<EventValue>& states, nimbra::Date receivedAt);
    std::vector<EventStreamUpdate> healthUpdates(const std::vector<EventValue>& alerts, nimbra::Date receivedAt);

    // The vocabulary of triggers, details and field names.
    static QStringList normalizedTriggers(const EventValue::Object& alert);
    static QString title(const QString& trigger);
    static QStringList objectClasses(const QStringList& triggers);
    static bool wantsDetails(const QStringList& triggers);
    static EventValue::Object detailFields(const std::optional<EventValue>& details);
    static QString fieldTitle(const QString& memberName);
    static std::map<QString, QString> fieldTypes(const EventValue& value, const QString& path, int depth = 0);
    static const std::map<QString, QString>& alertFieldTypes();

    const QString& connectionID() const { return m_connectionID; }
    const std::map<QString, AlertState>& alerts() const { return m_alerts; }
    const std::map<QString, std::vector<QUuid>>& bindings() const { return m_bindings; }

private:
    struct Assembly {
        QString deviceUUID;
        QString typeID;
        QString typeName;
        bool isProperty = false;
        std::optional<QString> propertyID;
        std::optional<QString> occurrenceID;
        CameraEventPhase phase = CameraEventPhase::occurred;
        std::optional<nimbra::Date> occurredAt;
        nimbra::Date receivedAt;
        EventValue source;
        EventValue::Object payload;
        EventValue native;
        QString rawPayload;
        QString operation;
        bool isReplay = false;
    };
    void assemble(const Assembly& assembly, std::vector<EventStreamUpdate>& out) const;
    std::vector<EventStreamUpdate> healthEvents(const EventValue& record, const QString& key, CameraEventPhase phase,
                                                nimbra::Date receivedAt) const;

    QString m_connectionID;
    std::map<QString, std::vector<QUuid>> m_bindings;
    std::map<QString, AlertState> m_alerts;
    std::vector<QString> m_alertOrder;
    std::map<QString, EventValue::Object> m_deviceState;
    std::map<QString, EventValue> m_healthAlerts;
};

} // namespace orlentis
