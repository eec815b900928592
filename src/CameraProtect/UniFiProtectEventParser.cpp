#include "CameraProtect/UniFiProtectEventParser.h"

#include "Models/EventIdentity.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace orlentis {

namespace {

const QString kDurationKinds[] = {QStringLiteral("motion"), QStringLiteral("smartDetectZone"), QStringLiteral("smartDetectLine"),
                                  QStringLiteral("smartDetectLoiterZone"), QStringLiteral("smartAudioDetect")};

// Keys compare by Unicode code point, not by UTF-16 unit as QString does.
bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QStringList sortedKeys(const EventValue::Object& object)
{
    QStringList keys;
    keys.reserve(qsizetype(object.size()));
    for (const auto& [key, value] : object)
        keys.append(key);
    std::stable_sort(keys.begin(), keys.end(), codePointLess);
    return keys;
}

const EventValue* member(const EventValue::Object& object, const QString& key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

std::optional<nimbra::Date> millisecondsDate(const EventValue* value)
{
    if (!value || !value->numberValue())
        return std::nullopt;
    return nimbra::Date::fromSecondsSince1970(*value->numberValue() / 1000.0);
}

EventValue::Object mergeObjects(const EventValue::Object& older, const EventValue::Object& newer)
{
    EventValue::Object merged = older;
    for (const auto& [key, value] : newer) {
        const auto it = merged.find(key);
        if (it == merged.end())
            merged.emplace(key, value);
        else
            it->second = UniFiProtectEventParser::mergeValues(it->second, value);
    }
    return merged;
}

// The item with only its first `budget` fields (sorted) besides "id", "modelKey" and "type".
EventValue::Object trimmedItem(const EventValue::Object& item, qsizetype& budget, bool& cut)
{
    EventValue::Object trimmed;
    for (const QString& key : sortedKeys(item)) {
        const bool identifying = key == u"id" || key == u"modelKey" || key == u"type";
        if (!identifying) {
            if (budget == 0) {
                cut = true;
                continue;
            }
            --budget;
        }
        trimmed.emplace(key, item.at(key));
    }
    return trimmed;
}

} // namespace

QString UniFiProtectEventParser::rawValue(Feed feed)
{
    return feed == Feed::events ? QStringLiteral("events") : QStringLiteral("devices");
}

std::optional<UniFiProtectEventParser::Feed> UniFiProtectEventParser::feedFromRawValue(QStringView text)
{
    if (text == u"events")
        return Feed::events;
    if (text == u"devices")
        return Feed::devices;
    return std::nullopt;
}

UniFiProtectEventParser::UniFiProtectEventParser(QString connectionID, Bindings bindings)
    : m_connectionID(std::move(connectionID)), m_bindings(std::move(bindings))
{
}

QString UniFiProtectEventParser::oversizedMessageText()
{
    return QStringLiteral("The Protect event exceeds the supported message size.");
}

QString UniFiProtectEventParser::invalidEnvelopeText()
{
    return QStringLiteral("Protect sent an invalid event message.");
}

void UniFiProtectEventParser::setCameraBindings(Bindings bindings)
{
    m_bindings = std::move(bindings);
    std::erase_if(m_deviceState, [this](const auto& entry) { return !m_bindings.contains(entry.first); });
}

QString UniFiProtectEventParser::title(const QString& kind)
{
    static const std::map<QString, QString> titles{
        {QStringLiteral("motion"), QStringLiteral("Motion")},
        {QStringLiteral("ring"), QStringLiteral("Doorbell ring")},
        {QStringLiteral("smartDetectZone"), QStringLiteral("Smart detection")},
        {QStringLiteral("smartDetectLine"), QStringLiteral("Smart line detection")},
        {QStringLiteral("smartDetectLoiterZone"), QStringLiteral("Loitering detection")},
        {QStringLiteral("smartAudioDetect"), QStringLiteral("Audio detection")},
    };
    const auto it = titles.find(kind);
    return it == titles.end() ? kind : it->second;
}

std::map<QString, QString> UniFiProtectEventParser::fieldTypes(const EventValue& value, const QString& prefix, int depth)
{
    std::map<QString, QString> types;
    if (depth > kFieldTypeDepthLimit)
        return types;
    switch (value.kind()) {
    case EventValue::Kind::boolean:
        types[prefix] = QStringLiteral("boolean");
        break;
    case EventValue::Kind::number:
        types[prefix] = QStringLiteral("number");
        break;
    case EventValue::Kind::string:
        types[prefix] = QStringLiteral("string");
        break;
    case EventValue::Kind::array:
        types[prefix] = QStringLiteral("array");
        break;
    case EventValue::Kind::null:
        types[prefix] = QStringLiteral("null");
        break;
    case EventValue::Kind::object: {
        const auto& object = *value.object();
        const QStringList keys = sortedKeys(object);
        for (qsizetype i = 0; i < std::min(keys.size(), kFieldTypeKeyLimit); ++i) {
            for (auto& [path, type] : fieldTypes(object.at(keys[i]), prefix + u'.' + keys[i], depth + 1))
                types[path] = std::move(type);
        }
        break;
    }
    }
    return types;
}

EventValue UniFiProtectEventParser::mergeValues(const EventValue& older, const EventValue& newer)
{
    if (older.object() && newer.object())
        return EventValue(mergeObjects(*older.object(), *newer.object()));
    return newer;
}

UniFiProtectEventParser::Result UniFiProtectEventParser::parse(QByteArrayView message, Feed feed, nimbra::Date receivedAt)
{
    if (message.size() > kMaximumMessageBytes)
        return std::unexpected(oversizedMessageText());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("Protect sent an event that is not valid JSON (%1).").arg(error.errorString()));
    if (!document.isObject())
        return std::unexpected(invalidEnvelopeText());
    auto decoded = EventValue::fromJson(document.object());
    if (!decoded)
        return std::unexpected(invalidEnvelopeText());
    const EventValue native = std::move(*decoded);
    const Object& envelope = *native.object();
    const EventValue* type = member(envelope, QStringLiteral("type"));
    const EventValue* item = member(envelope, QStringLiteral("item"));
    if (envelope.empty() || !type || !type->string() || !item)
        return std::unexpected(invalidEnvelopeText());
    const QString rawPayload = QString::fromUtf8(message);
    const QString operation = *type->string();

    if (feed == Feed::events) {
        if (!item->object())
            return std::unexpected(invalidEnvelopeText());
        return parseEventItem(*item->object(), operation, rawPayload, native, receivedAt);
    }
    // One message reports at most kMaximumFieldsPerItem device fields: every event carries the
    // whole envelope, so a message of thousands of fields would otherwise cost seconds of copying.
    // When fields are cut, the events carry the envelope as it was read.
    qsizetype budget = kMaximumFieldsPerItem;
    bool cut = false;
    std::vector<Object> items;
    // Items before one that is not an object are still applied; then the message is refused.
    bool refused = false;
    if (const auto* array = item->array()) {
        for (const EventValue& element : *array) {
            if (!element.object()) {
                refused = true;
                break;
            }
            items.push_back(trimmedItem(*element.object(), budget, cut));
        }
    } else if (item->object()) {
        items.push_back(trimmedItem(*item->object(), budget, cut));
    } else {
        return std::unexpected(invalidEnvelopeText());
    }
    EventValue readEnvelope = native;
    if (cut) {
        Object reduced = envelope;
        if (item->array()) {
            EventValue::Array kept;
            for (const Object& element : items)
                kept.emplace_back(element);
            reduced[QStringLiteral("item")] = EventValue(std::move(kept));
        } else {
            reduced[QStringLiteral("item")] = EventValue(items.front());
        }
        readEnvelope = EventValue(std::move(reduced));
    }
    std::vector<EventStreamUpdate> updates;
    for (const Object& element : items) {
        auto produced = parseDeviceItem(element, operation, rawPayload, readEnvelope, receivedAt);
        std::move(produced.begin(), produced.end(), std::back_inserter(updates));
    }
    if (refused)
        return std::unexpected(invalidEnvelopeText());
    return updates;
}

CameraEvent UniFiProtectEventParser::makeEvent(const QUuid& cameraID, const QString& deviceID, const QString& typeID,
                                               const QString& typeName, const QString& operation, const QString& rawPayload,
                                               const EventValue& native, nimbra::Date receivedAt) const
{
    CameraEvent event;
    event.id = QUuid::createUuid();
    event.cameraID = cameraID;
    event.provider = CameraEventProvider::uniFiProtect;
    event.connectionID = m_connectionID;
    event.typeID = typeID;
    event.typeName = typeName;
    event.sourceID = EventIdentity::make({QStringLiteral("v1"), QStringLiteral("uniFiProtect"), m_connectionID, deviceID});
    event.receivedAt = receivedAt;
    event.source = EventValue(Object{{QStringLiteral("device"), EventValue(deviceID)}});
    event.keys = EventValue(Object{});
    event.native = native;
    event.rawPayload = rawPayload;
    event.operation = operation;
    event.isReplay = false;
    event.routingValid = true;
    return event;
}

UniFiProtectEventParser::Result UniFiProtectEventParser::parseEventItem(const Object& item, const QString& operation,
                                                                        const QString& rawPayload, const EventValue& native,
                                                                        nimbra::Date receivedAt)
{
    const EventValue* idValue = member(item, QStringLiteral("id"));
    if (!idValue || !idValue->string() || idValue->string()->isEmpty())
        return std::unexpected(invalidEnvelopeText());
    const QString id = *idValue->string();
    const auto remembered = m_occurrences.constFind(id);
    const bool isNew = remembered == m_occurrences.constEnd();
    const Object previous = isNew ? Object{} : *remembered;
    Object merged = mergeObjects(previous, item);

    const EventValue* device = member(merged, QStringLiteral("device"));
    const EventValue* kind = member(merged, QStringLiteral("type"));
    const bool complete = device && device->string() && kind && kind->string() && !kind->string()->isEmpty();
    if (!complete) {
        // A follow-up of an occurrence we never saw (begun before connecting, evicted, or of an
        // unmonitored camera) carries only its id: nothing to report, and nothing is wrong.
        if (isNew)
            return std::vector<EventStreamUpdate>{};
        return std::unexpected(invalidEnvelopeText());
    }
    const QString deviceID = *device->string();
    const QString kindText = *kind->string();
    const auto binding = m_bindings.find(deviceID);
    if (binding == m_bindings.end() || binding->second.empty())
        return std::vector<EventStreamUpdate>{};
    if (!isNew) {
        if (*member(previous, QStringLiteral("device")) != *device || *member(previous, QStringLiteral("type")) != *kind)
            return std::unexpected(invalidEnvelopeText());
        if (previous == merged)
            return std::vector<EventStreamUpdate>{};
    }

    const EventValue* end = member(merged, QStringLiteral("end"));
    CameraEventPhase phase = CameraEventPhase::occurred;
    if (operation == u"remove" || operation == u"delete")
        phase = CameraEventPhase::deleted;
    else if (end && end->numberValue())
        phase = CameraEventPhase::ended;
    else if (operation != u"add" || !isNew)
        phase = CameraEventPhase::updated;
    else if ((end && end->isNull()) || std::ranges::find(kDurationKinds, kindText) != std::end(kDurationKinds))
        phase = CameraEventPhase::started;
    const std::optional<nimbra::Date> occurredAt =
        millisecondsDate(phase == CameraEventPhase::ended ? end : member(merged, QStringLiteral("start")));

    Object payload = merged;
    if (const EventValue* classes = member(merged, QStringLiteral("smartDetectTypes")))
        payload[QStringLiteral("classes")] = *classes;
    if (phase == CameraEventPhase::started)
        payload[QStringLiteral("active")] = EventValue(true);
    else if (phase == CameraEventPhase::ended)
        payload[QStringLiteral("active")] = EventValue(false);
    if (const EventValue* plate = member(merged, QStringLiteral("licensePlate")); plate && plate->string())
        payload[QStringLiteral("plate")] = EventValue(Object{{QStringLiteral("text"), *plate}});

    remember(id, std::move(merged), isNew);

    const QString typeID = EventIdentity::make({QStringLiteral("v1"), QStringLiteral("uniFiProtect"), QStringLiteral("event"), kindText});
    EventTypeDescriptor descriptor;
    descriptor.id = typeID;
    descriptor.provider = CameraEventProvider::uniFiProtect;
    descriptor.title = title(kindText);
    const EventValue payloadValue(std::move(payload));
    descriptor.fieldTypes = fieldTypes(payloadValue, QStringLiteral("event.payload"), 0);
    descriptor.isProperty = false;
    descriptor.isAdvertised = false;

    std::vector<EventStreamUpdate> updates;
    for (const QUuid& cameraID : binding->second) {
        CameraEvent event = makeEvent(cameraID, deviceID, typeID, descriptor.title, operation, rawPayload, native, receivedAt);
        event.occurrenceID = id;
        event.phase = phase;
        event.occurredAt = occurredAt;
        event.payload = payloadValue;
        updates.emplace_back(EventStreamDescriptorUpdate{cameraID, descriptor});
        updates.emplace_back(std::move(event));
    }
    return updates;
}

void UniFiProtectEventParser::remember(const QString& id, Object merged, bool isNew)
{
    if (isNew)
        m_occurrenceOrder.push_back(id);
    const qint64 bytes = EventValue(merged).jsonString().toUtf8().size();
    m_occurrenceTotalBytes += bytes - m_occurrenceBytes.value(id, 0);
    m_occurrenceBytes.insert(id, bytes);
    m_occurrences.insert(id, std::move(merged));
    while (qsizetype(m_occurrenceOrder.size()) > kOccurrenceLimit || m_occurrenceTotalBytes > kOccurrenceByteLimit) {
        const QString oldest = m_occurrenceOrder.front();
        m_occurrenceOrder.pop_front();
        m_occurrenceTotalBytes -= m_occurrenceBytes.take(oldest);
        m_occurrences.remove(oldest);
    }
}

std::vector<EventStreamUpdate> UniFiProtectEventParser::parseDeviceItem(const Object& item, const QString& operation,
                                                                        const QString& rawPayload, const EventValue& native,
                                                                        nimbra::Date receivedAt)
{
    std::vector<EventStreamUpdate> updates;
    if (const EventValue* model = member(item, QStringLiteral("modelKey")); model && model->string() && *model->string() != u"camera")
        return updates;
    QStringList identifiers;
    if (const EventValue* id = member(item, QStringLiteral("id"))) {
        if (id->string()) {
            identifiers.append(*id->string());
        } else if (id->array()) {
            for (const EventValue& element : *id->array()) {
                if (element.string())
                    identifiers.append(*element.string());
            }
        }
    }
    QStringList fields;
    for (const QString& key : sortedKeys(item)) {
        if (key != u"id" && key != u"modelKey" && key != u"type")
            fields.append(key);
    }
    const Object& trimmed = item;

    const bool removing = operation == u"remove" || operation == u"delete";
    for (const QString& identifier : identifiers) {
        const auto binding = m_bindings.find(identifier);
        if (binding == m_bindings.end())
            continue;
        const auto stored = m_deviceState.find(identifier);
        const std::optional<Object> previous = stored == m_deviceState.end() ? std::nullopt : std::optional(stored->second);
        Object itemWithID = trimmed;
        itemWithID[QStringLiteral("id")] = EventValue(identifier);
        const Object merged = mergeObjects(previous.value_or(Object{}), itemWithID);
        const EventValue mergedValue(merged);
        // The device's part of every descriptor of this item, described once.
        const auto deviceTypes = fieldTypes(mergedValue, QStringLiteral("event.payload.device"), 1);
        const auto descriptorFor = [&](const QString& typeID, const QString& typeName, const Object& payload) {
            EventTypeDescriptor descriptor;
            descriptor.id = typeID;
            descriptor.provider = CameraEventProvider::uniFiProtect;
            descriptor.title = typeName;
            descriptor.fieldTypes = deviceTypes;
            for (const auto& [key, value] : payload) {
                if (key == u"device")
                    continue;
                for (auto& [path, type] : fieldTypes(value, QStringLiteral("event.payload.") + key, 1))
                    descriptor.fieldTypes[path] = std::move(type);
            }
            descriptor.isProperty = true;
            descriptor.isAdvertised = false;
            return descriptor;
        };
        const auto report = [&](const QString& propertyID, const QString& typeID, CameraEventPhase phase, const Object& payload) {
            const QString typeName = QStringLiteral("Camera ") + title(propertyID);
            const EventTypeDescriptor descriptor = descriptorFor(typeID, typeName, payload);
            const EventValue payloadValue(payload);
            for (const QUuid& cameraID : binding->second) {
                CameraEvent event = makeEvent(cameraID, identifier, typeID, typeName, operation, rawPayload, native, receivedAt);
                event.propertyID = propertyID;
                event.phase = phase;
                event.payload = payloadValue;
                updates.emplace_back(EventStreamDescriptorUpdate{cameraID, descriptor});
                updates.emplace_back(std::move(event));
            }
        };

        if (removing) {
            m_deviceState.erase(identifier);
            Object payload{{QStringLiteral("field"), EventValue(QStringLiteral("presence"))},
                           {QStringLiteral("value"), EventValue(false)},
                           {QStringLiteral("device"), mergedValue}};
            if (previous)
                payload[QStringLiteral("previousValue")] = EventValue(true);
            report(QStringLiteral("presence"),
                 EventIdentity::make({QStringLiteral("v1"), QStringLiteral("uniFiProtect"), QStringLiteral("device/camera"),
                                      QStringLiteral("presence")}),
                 CameraEventPhase::deleted, payload);
            continue;
        }
        m_deviceState[identifier] = merged;
        for (const QString& field : fields) {
            const EventValue& value = merged.at(field);
            const EventValue* before = previous ? member(*previous, field) : nullptr;
            if (before && *before == value)
                continue;
            const bool initialized = operation == u"baseline" || !before;
            Object payload{{QStringLiteral("field"), EventValue(field)},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("device"), mergedValue}};
            if (before)
                payload[QStringLiteral("previousValue")] = *before;
            if (field == u"state")
                payload[QStringLiteral("state")] = value;
            report(field,
                 EventIdentity::make({QStringLiteral("v1"), QStringLiteral("uniFiProtect"), QStringLiteral("device/camera"), field}),
                 initialized ? CameraEventPhase::initialized : CameraEventPhase::updated, payload);
        }
    }
    return updates;
}

std::vector<EventStreamUpdate> UniFiProtectEventParser::seedDevices(const std::vector<EventValue>& cameras, nimbra::Date receivedAt)
{
    std::vector<EventStreamUpdate> updates;
    if (m_bindings.empty())
        return updates;
    for (const EventValue& element : cameras) {
        const Object* object = element.object();
        if (!object || object->empty())
            continue;
        const EventValue* id = member(*object, QStringLiteral("id"));
        if (!id || !id->string() || !m_bindings.contains(*id->string()))
            continue;
        qsizetype budget = kMaximumFieldsPerItem;
        bool cut = false;
        Object item = trimmedItem(*object, budget, cut);
        item[QStringLiteral("modelKey")] = EventValue(QStringLiteral("camera"));
        auto produced = parseDeviceItem(item, QStringLiteral("baseline"), QString(), cut ? EventValue(item) : element, receivedAt);
        std::move(produced.begin(), produced.end(), std::back_inserter(updates));
    }
    return updates;
}

} // namespace orlentis
