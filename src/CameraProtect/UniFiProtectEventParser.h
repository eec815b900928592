#pragma once

#include "Models/EventStreamUpdate.h"
#include "Models/EventValue.h"
#include "NimbraCore/Date.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <vector>

namespace orlentis {

// Turns the messages of a console's two integration websockets (events and devices) into event
// updates for the camera records bound to its cameras: each event is preceded, per camera record,
// by its type descriptor. Remembers the merged content of recent occurrences (so an update with
// only "id" and "end" still carries camera, kind and start) and the last fields of every bound
// device (so only changed fields are reported). A plain value: no threads, timers or I/O.
class UniFiProtectEventParser {
public:
    enum class Feed { events, devices };
    static QString rawValue(Feed feed);
    static std::optional<Feed> feedFromRawValue(QStringView text);

    using Bindings = std::map<QString, std::vector<QUuid>>;
    using Object = EventValue::Object;

    static constexpr qsizetype kMaximumMessageBytes = 1024 * 1024;
    static constexpr qint64 kOccurrenceByteLimit = 8 * 1024 * 1024;
    static constexpr qsizetype kOccurrenceLimit = 1024;
    static constexpr int kFieldTypeDepthLimit = 7;
    static constexpr qsizetype kFieldTypeKeyLimit = 128;
    // A hostile devices item with thousands of keys would otherwise fan out into as many events.
    static constexpr qsizetype kMaximumFieldsPerItem = 256;

    UniFiProtectEventParser(QString connectionID, Bindings bindings);

    // The finished sentence of a refused message.
    using Result = std::expected<std::vector<EventStreamUpdate>, QString>;
    static QString oversizedMessageText();
    static QString invalidEnvelopeText();

    const QString& connectionID() const { return m_connectionID; }
    const Bindings& bindings() const { return m_bindings; }
    const std::map<QString, Object>& deviceState() const { return m_deviceState; }
    qsizetype occurrenceCount() const { return qsizetype(m_occurrenceOrder.size()); }
    bool remembersOccurrence(const QString& id) const { return m_occurrences.contains(id); }

    void resetAfterGap() { m_deviceState.clear(); }
    void setCameraBindings(Bindings bindings);
    std::vector<EventStreamUpdate> seedDevices(const std::vector<EventValue>& cameras, nimbra::Date receivedAt);
    Result parse(QByteArrayView message, Feed feed, nimbra::Date receivedAt);

    static QString title(const QString& kind);
    static std::map<QString, QString> fieldTypes(const EventValue& value, const QString& prefix, int depth);
    static EventValue mergeValues(const EventValue& older, const EventValue& newer);

private:
    Result parseEventItem(const Object& item, const QString& operation, const QString& rawPayload,
                          const EventValue& native, nimbra::Date receivedAt);
    std::vector<EventStreamUpdate> parseDeviceItem(const Object& item, const QString& operation, const QString& rawPayload,
                                                   const EventValue& native, nimbra::Date receivedAt);
    void remember(const QString& id, Object merged, bool isNew);
    CameraEvent makeEvent(const QUuid& cameraID, const QString& deviceID, const QString& typeID, const QString& typeName,
                          const QString& operation, const QString& rawPayload, const EventValue& native,
                          nimbra::Date receivedAt) const;

    QString m_connectionID;
    Bindings m_bindings;
    std::map<QString, Object> m_deviceState;
    QHash<QString, Object> m_occurrences;
    std::deque<QString> m_occurrenceOrder;
    QHash<QString, qint64> m_occurrenceBytes;
    qint64 m_occurrenceTotalBytes = 0;
};

} // namespace orlentis
