#include "CameraRhombus/RhombusEventParser.h"

#include "Models/EventIdentity.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace orlentis {

namespace {

const QString kTrackedDeviceFields[] = {
    QStringLiteral("connectionStatus"), QStringLiteral("externalIPAddress"), QStringLiteral("firmwareUpdateInProgress"),
    QStringLiteral("firmwareVersion"),  QStringLiteral("healthStatus"),      QStringLiteral("healthStatusDetails"),
    QStringLiteral("lanAddresses"),     QStringLiteral("liveStreamShared"),  QStringLiteral("locationUuid"),
    QStringLiteral("name"),             QStringLiteral("policyUuid"),
};

bool isTrackedDeviceField(const QString& name)
{
    return std::ranges::find(kTrackedDeviceFields, name) != std::end(kTrackedDeviceFields);
}

const EventValue::Object* objectOf(const EventValue& value)
{
    return value.object();
}

std::optional<QString> stringMember(const EventValue::Object& object, const QString& name)
{
    const auto found = object.find(name);
    if (found == object.end() || !found->second.string())
        return std::nullopt;
    return *found->second.string();
}

std::optional<double> numberMember(const EventValue::Object& object, const QString& name)
{
    const auto found = object.find(name);
    if (found == object.end() || !found->second.numberValue())
        return std::nullopt;
    return *found->second.numberValue();
}

std::optional<bool> boolMember(const EventValue::Object& object, const QString& name)
{
    const auto found = object.find(name);
    if (found == object.end() || !found->second.boolValue())
        return std::nullopt;
    return *found->second.boolValue();
}

EventValue stringArray(const QStringList& texts)
{
    EventValue::Array array;
    array.reserve(texts.size());
    for (const QString& text : texts)
        array.emplace_back(text);
    return EventValue(std::move(array));
}

// White space other than line breaks: blanks, tabs and the other space separators.
bool isTrimmable(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedOfSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text[start]))
        ++start;
    while (end > start && isTrimmable(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString capitalized(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isSpace()) {
            out += c;
            wordStart = true;
            continue;
        }
        out += wordStart ? QString(c).toUpper() : QString(c).toLower();
        wordStart = false;
    }
    return out;
}

void appendUnique(QStringList& list, const QString& text)
{
    if (!text.isEmpty() && !list.contains(text))
        list.append(text);
}

} // namespace

RhombusEventParser::RhombusEventParser(QString connectionID, const std::vector<Binding>& bindings)
    : m_connectionID(std::move(connectionID))
{
    setBindings(bindings);
}

void RhombusEventParser::setBindings(const std::vector<Binding>& bindings)
{
    std::map<QString, std::vector<QUuid>> grouped;
    for (const Binding& binding : bindings) {
        auto& cameras = grouped[binding.deviceUUID];
        if (std::ranges::find(cameras, binding.cameraID) == cameras.end())
            cameras.push_back(binding.cameraID);
    }
    for (auto& [device, cameras] : grouped) {
        std::ranges::sort(cameras, [](const QUuid& a, const QUuid& b) {
            return a.toString(QUuid::WithoutBraces).toUpper() < b.toString(QUuid::WithoutBraces).toUpper();
        });
    }
    m_bindings = std::move(grouped);
    std::erase_if(m_deviceState, [this](const auto& entry) { return !m_bindings.contains(entry.first); });
}

QStringList RhombusEventParser::deviceUUIDs() const
{
    QStringList out;
    for (const auto& [device, cameras] : m_bindings)
        out.append(device);
    return out;
}

std::optional<nimbra::Date> RhombusEventParser::earliestOpenAlertDate() const
{
    std::optional<nimbra::Date> earliest;
    for (const auto& [uuid, state] : m_alerts) {
        if (state.finalized || !state.startedAt)
            continue;
        if (!earliest || *state.startedAt < *earliest)
            earliest = state.startedAt;
    }
    return earliest;
}

const std::map<QString, QString>& RhombusEventParser::alertFieldTypes()
{
    static const std::map<QString, QString> table{
        {QStringLiteral("event.payload.trigger"), QStringLiteral("string")},
        {QStringLiteral("event.payload.triggers"), QStringLiteral("array")},
        {QStringLiteral("event.payload.classes"), QStringLiteral("array")},
        {QStringLiteral("event.payload.durationSec"), QStringLiteral("number")},
        {QStringLiteral("event.payload.numHumans"), QStringLiteral("number")},
        {QStringLiteral("event.payload.finalized"), QStringLiteral("boolean")},
        {QStringLiteral("event.payload.locationUuid"), QStringLiteral("string")},
        {QStringLiteral("event.payload.textDescription"), QStringLiteral("string")},
    };
    return table;
}

std::map<QString, QString> RhombusEventParser::fieldTypes(const EventValue& value, const QString& path, int depth)
{
    std::map<QString, QString> out;
    if (depth > kFieldTypeDepthLimit)
        return out;
    switch (value.kind()) {
    case EventValue::Kind::boolean: out[path] = QStringLiteral("boolean"); break;
    case EventValue::Kind::number: out[path] = QStringLiteral("number"); break;
    case EventValue::Kind::string: out[path] = QStringLiteral("string"); break;
    case EventValue::Kind::array: out[path] = QStringLiteral("array"); break;
    case EventValue::Kind::null: out[path] = QStringLiteral("null"); break;
    case EventValue::Kind::object: {
        std::size_t visited = 0;
        for (const auto& [name, member] : *value.object()) {
            if (visited++ >= kFieldTypeKeyLimit)
                break;
            for (auto& [subpath, type] : fieldTypes(member, path + u'.' + name, depth + 1))
                out[subpath] = type;
        }
        break;
    }
    }
    return out;
}

void RhombusEventParser::assemble(const Assembly& a, std::vector<EventStreamUpdate>& out) const
{
    const auto cameras = m_bindings.find(a.deviceUUID);
    if (cameras == m_bindings.end())
        return;
    const QString sourceID = EventIdentity::make({QStringLiteral("v1"), QStringLiteral("rhombus"), m_connectionID, a.deviceUUID});
    const EventValue payload(a.payload);
    EventTypeDescriptor descriptor;
    descriptor.id = a.typeID;
    descriptor.provider = CameraEventProvider::rhombus;
    descriptor.title = a.typeName;
    descriptor.fieldTypes = fieldTypes(payload, QStringLiteral("event.payload"));
    descriptor.isProperty = a.isProperty;
    descriptor.isAdvertised = false;
    for (const QUuid& cameraID : cameras->second) {
        out.push_back(EventStreamDescriptorUpdate{cameraID, descriptor});
        CameraEvent event;
        event.id = QUuid::createUuid();
        event.cameraID = cameraID;
        event.provider = CameraEventProvider::rhombus;
        event.connectionID = m_connectionID;
        event.typeID = a.typeID;
        event.typeName = a.typeName;
        event.sourceID = sourceID;
        event.propertyID = a.propertyID;
        event.occurrenceID = a.occurrenceID;
        event.phase = a.phase;
        event.occurredAt = a.occurredAt;
        event.receivedAt = a.receivedAt;
        event.source = a.source;
        event.keys = EventValue(EventValue::Object{});
        event.payload = payload;
        event.native = a.native;
        event.rawPayload = a.rawPayload;
        event.operation = a.operation;
        event.isReplay = a.isReplay;
        event.routingValid = true;
        out.push_back(std::move(event));
    }
}

std::vector<EventStreamUpdate> RhombusEventParser::advertisedUpdates(const QString& deviceUUID,
                                                                     const QStringList& eventTypes) const
{
    std::vector<EventStreamUpdate> out;
    const auto cameras = m_bindings.find(deviceUUID);
    if (cameras == m_bindings.end())
        return out;
    for (const QString& code : eventTypes) {
        EventTypeDescriptor descriptor;
        descriptor.id = EventIdentity::make({QStringLiteral("v1"), QStringLiteral("rhombus"), QStringLiteral("alert"), code});
        descriptor.provider = CameraEventProvider::rhombus;
        descriptor.title = title(code);
        descriptor.fieldTypes = alertFieldTypes();
        descriptor.isProperty = false;
        descriptor.isAdvertised = true;
        for (const QUuid& cameraID : cameras->second)
            out.push_back(EventStreamDescriptorUpdate{cameraID, descriptor});
    }
    return out;
}

std::vector<EventStreamUpdate> RhombusEventParser::alertUpdates(const std::vector<EventValue>& alerts,
                                                                nimbra::Date receivedAt, nimbra::Date monitoringSince)
{
    std::vector<const EventValue*> ordered;
    ordered.reserve(alerts.size());
    for (const EventValue& alert : alerts)
        ordered.push_back(&alert);
    const auto sortKey = [](const EventValue* alert) {
        const auto* object = alert->object();
        return object ? numberMember(*object, QStringLiteral("timestampMs")).value_or(0) : 0.0;
    };
    std::ranges::stable_sort(ordered, [&](const EventValue* a, const EventValue* b) { return sortKey(a) < sortKey(b); });

    std::vector<EventStreamUpdate> out;
    for (const EventValue* alert : ordered) {
        const EventValue::Object* members = objectOf(*alert);
        if (!members || members->empty())
            continue;
        const auto uuid = stringMember(*members, QStringLiteral("uuid"));
        const auto deviceUUID = stringMember(*members, QStringLiteral("deviceUuid"));
        if (!uuid || uuid->isEmpty() || !deviceUUID)
            continue;
        const auto cameras = m_bindings.find(*deviceUUID);
        if (cameras == m_bindings.end() || cameras->second.empty())
            continue;
        const QStringList triggers = normalizedTriggers(*members);
        if (triggers.isEmpty())
            continue;

        const bool finalized = boolMember(*members, QStringLiteral("finalized")).value_or(false);
        const std::optional<double> duration = numberMember(*members, QStringLiteral("durationSec"));
        CameraEventPhase phase;
        const auto previous = m_alerts.find(*uuid);
        if (previous == m_alerts.end()) {
            phase = finalized ? CameraEventPhase::occurred : CameraEventPhase::started;
            m_alertOrder.push_back(*uuid);
            while (m_alertOrder.size() > kAlertOrderCap) {
                m_alerts.erase(m_alertOrder.front());
                m_alertOrder.erase(m_alertOrder.begin());
            }
        } else if (previous->second.finalized) {
            continue;
        } else if (finalized) {
            phase = CameraEventPhase::ended;
        } else {
            if (previous->second.durationSeconds == duration && previous->second.triggers == triggers)
                continue;
            phase = CameraEventPhase::updated;
        }

        std::optional<nimbra::Date> timestamp;
        if (const auto milliseconds = numberMember(*members, QStringLiteral("timestampMs")))
            timestamp = nimbra::Date::fromSecondsSince1970(*milliseconds / 1000.0);
        m_alerts[*uuid] = AlertState{finalized, triggers, duration, timestamp ? timestamp : std::optional(receivedAt)};

        std::optional<nimbra::Date> occurredAt = timestamp;
        if (phase == CameraEventPhase::ended && timestamp && duration)
            occurredAt = timestamp->addingSeconds(*duration);
        const bool isReplay = timestamp.value_or(receivedAt) < monitoringSince;
        const QString rawPayload = alert->jsonString();

        EventValue::Object source;
        source[QStringLiteral("device")] = EventValue(*deviceUUID);
        const auto location = members->find(QStringLiteral("locationUuid"));
        source[QStringLiteral("location")] = location != members->end() ? location->second : EventValue();
        const auto policy = members->find(QStringLiteral("policyUuid"));
        source[QStringLiteral("policy")] = policy != members->end() ? policy->second : EventValue();

        for (const QString& code : triggers) {
            EventValue::Object payload = *members;
            payload[QStringLiteral("trigger")] = EventValue(code);
            payload[QStringLiteral("triggers")] = stringArray(triggers);
            payload[QStringLiteral("classes")] = stringArray(objectClasses(triggers));
            if (phase == CameraEventPhase::started || phase == CameraEventPhase::ended)
                payload[QStringLiteral("active")] = EventValue(phase == CameraEventPhase::started);
            if (const auto summary = stringMember(*members, QStringLiteral("textDescription")))
                payload[QStringLiteral("summary")] = EventValue(*summary);
            if (duration)
                payload[QStringLiteral("durationSeconds")] = EventValue(*duration);
            if (const auto thumbnail = stringMember(*members, QStringLiteral("thumbnailLocationV2")))
                payload[QStringLiteral("thumbnail")] = EventValue(*thumbnail);

            Assembly assembly;
            assembly.deviceUUID = *deviceUUID;
            assembly.typeID = EventIdentity::make({QStringLiteral("v1"), QStringLiteral("rhombus"), QStringLiteral("alert"), code});
            assembly.typeName = title(code);
            assembly.isProperty = false;
            assembly.occurrenceID = *uuid;
            assembly.phase = phase;
            assembly.occurredAt = occurredAt;
            assembly.receivedAt = receivedAt;
            assembly.source = EventValue(source);
            assembly.payload = std::move(payload);
            assembly.native = *alert;
            assembly.rawPayload = rawPayload;
            assembly.operation = QStringLiteral("poll");
            assembly.isReplay = isReplay;
            assemble(assembly, out);
        }
    }
    return out;
}

std::vector<EventStreamUpdate> RhombusEventParser::deviceUpdates(const std::vector<EventValue>& states,
                                                                 nimbra::Date receivedAt)
{
    std::vector<EventStreamUpdate> out;
    for (const EventValue& record : states) {
        const EventValue::Object* members = record.object();
        if (!members || members->empty())
            continue;
        const auto deviceUUID = stringMember(*members, QStringLiteral("uuid"));
        if (!deviceUUID || !m_bindings.contains(*deviceUUID))
            continue;
        std::optional<EventValue::Object> previous;
        if (const auto found = m_deviceState.find(*deviceUUID); found != m_deviceState.end())
            previous = found->second;
        m_deviceState[*deviceUUID] = *members;
        const QString operation = previous ? QStringLiteral("poll") : QStringLiteral("baseline");
        const QString rawPayload = record.jsonString();

        for (const auto& [name, value] : *members) {
            if (!isTrackedDeviceField(name))
                continue;
            CameraEventPhase phase = CameraEventPhase::initialized;
            std::optional<EventValue> previousValue;
            if (previous) {
                if (const auto before = previous->find(name); before != previous->end()) {
                    if (before->second == value)
                        continue;
                    previousValue = before->second;
                }
                phase = CameraEventPhase::updated;
            }
            EventValue::Object payload;
            payload[QStringLiteral("field")] = EventValue(name);
            payload[QStringLiteral("value")] = value;
            payload[QStringLiteral("device")] = record;
            if (previousValue)
                payload[QStringLiteral("previousValue")] = *previousValue;
            if (name == u"connectionStatus") {
                payload[QStringLiteral("state")] = value;
                payload[QStringLiteral("connected")] = EventValue(value.string() && value.string()->toUpper() == u"GREEN");
            }
            Assembly assembly;
            assembly.deviceUUID = *deviceUUID;
            assembly.typeID = EventIdentity::make({QStringLiteral("v1"), QStringLiteral("rhombus"), QStringLiteral("device/camera"), name});
            assembly.typeName = QStringLiteral("Camera ") + fieldTitle(name);
            assembly.isProperty = true;
            assembly.propertyID = name;
            assembly.phase = phase;
            assembly.receivedAt = receivedAt;
            assembly.source = EventValue(EventValue::Object{{QStringLiteral("device"), EventValue(*deviceUUID)}});
            assembly.payload = std::move(payload);
            assembly.native = record;
            assembly.rawPayload = rawPayload;
            assembly.operation = operation;
            assemble(assembly, out);
        }
    }
    return out;
}

std::vector<EventStreamUpdate> RhombusEventParser::healthEvents(const EventValue& record, const QString& key,
                                                                CameraEventPhase phase, nimbra::Date receivedAt) const
{
    std::vector<EventStreamUpdate> out;
    const EventValue::Object* members = record.object();
    if (!members || members->empty())
        return out;
    const auto deviceUUID = stringMember(*members, QStringLiteral("deviceUuid"));
    if (!deviceUUID || !m_bindings.contains(*deviceUUID))
        return out;
    const QString symptom = stringMember(*members, QStringLiteral("symptom")).value_or(QStringLiteral("UNKNOWN"));
    EventValue::Object payload = *members;
    payload[QStringLiteral("symptom")] = EventValue(symptom);
    payload[QStringLiteral("active")] = EventValue(phase == CameraEventPhase::started);
    std::optional<nimbra::Date> occurredAt;
    if (phase == CameraEventPhase::started) {
        if (const auto time = numberMember(*members, QStringLiteral("timestamp")))
            occurredAt = nimbra::Date::fromSecondsSince1970(*time > 1e11 ? *time / 1000.0 : *time);
    }
    Assembly assembly;
    assembly.deviceUUID = *deviceUUID;
    assembly.typeID = EventIdentity::make({QStringLiteral("v1"), QStringLiteral("rhombus"), QStringLiteral("device/health"), symptom});
    assembly.typeName = QStringLiteral("Camera health: ") + title(symptom);
    assembly.isProperty = true;
    assembly.propertyID = symptom;
    assembly.occurrenceID = key;
    assembly.phase = phase;
    assembly.occurredAt = occurredAt;
    assembly.receivedAt = receivedAt;
    assembly.source = EventValue(EventValue::Object{{QStringLiteral("device"), EventValue(*deviceUUID)}});
    assembly.payload = std::move(payload);
    assembly.native = record;
    assembly.rawPayload = record.jsonString();
    assembly.operation = QStringLiteral("poll");
    assemble(assembly, out);
    return out;
}

std::vector<EventStreamUpdate> RhombusEventParser::healthUpdates(const std::vector<EventValue>& alerts,
                                                                 nimbra::Date receivedAt)
{
    std::map<QString, EventValue> current;
    for (const EventValue& record : alerts) {
        const EventValue::Object* members = record.object();
        if (!members || members->empty())
            continue;
        const auto deviceUUID = stringMember(*members, QStringLiteral("deviceUuid"));
        std::optional<QString> key = stringMember(*members, QStringLiteral("uuid"));
        if (!key && deviceUUID)
            key = *deviceUUID + u':' + stringMember(*members, QStringLiteral("symptom")).value_or(QString());
        if (!key || !deviceUUID || !m_bindings.contains(*deviceUUID))
            continue;
        current[*key] = record;
    }
    std::vector<EventStreamUpdate> out;
    for (const auto& [key, record] : current) {
        if (!m_healthAlerts.contains(key))
            for (auto& update : healthEvents(record, key, CameraEventPhase::started, receivedAt))
                out.push_back(std::move(update));
    }
    for (const auto& [key, record] : m_healthAlerts) {
        if (!current.contains(key))
            for (auto& update : healthEvents(record, key, CameraEventPhase::ended, receivedAt))
                out.push_back(std::move(update));
    }
    m_healthAlerts = std::move(current);
    return out;
}

QStringList RhombusEventParser::normalizedTriggers(const EventValue::Object& alert)
{
    QStringList out;
    const auto found = alert.find(QStringLiteral("policyAlertTriggers"));
    if (found == alert.end() || !found->second.array())
        return out;
    for (const EventValue& item : *found->second.array()) {
        if (!item.string())
            continue;
        appendUnique(out, trimmedOfSpaces(*item.string()).toUpper());
    }
    return out;
}

QString RhombusEventParser::title(const QString& trigger)
{
    static const std::map<QString, QString> titles = [] {
        std::map<QString, QString> table;
        const auto add = [&table](std::initializer_list<const char*> codes, const char* title) {
            for (const char* code : codes)
                table[QString::fromLatin1(code)] = QString::fromLatin1(title);
        };
        add({"MOTION"}, "Motion");
        add({"MOTION_HUMAN"}, "Person detected");
        add({"MOTION_CAR"}, "Vehicle detected");
        add({"MOTION_ANIMAL"}, "Animal detected");
        add({"MOTION_PACKAGE"}, "Package detected");
        add({"PACKAGE_ARRIVED"}, "Package arrived");
        add({"PACKAGE_DEPARTED"}, "Package departed");
        add({"LOITER_HUMAN"}, "Loitering");
        add({"HUMAN_ENTER"}, "Person entered");
        add({"HUMAN_EXIT"}, "Person left");
        add({"CAR_ENTER"}, "Vehicle entered");
        add({"CAR_EXIT"}, "Vehicle left");
        add({"TAMPER", "VISUAL_TAMPER", "MOTION_TAMPER"}, "Tamper");
        add({"LICENSEPLATE", "LICENSEPLATE_IDENTIFIED", "LICENSEPLATE_UNIDENTIFIED"}, "License plate read");
        add({"LICENSEPLATE_ALERT", "LICENSEPLATE_BLACKLISTED"}, "License plate alert");
        add({"LICENSEPLATE_TRUSTED"}, "Trusted license plate");
        add({"FACE", "FACE_IDENTIFIED", "FACE_UNIDENTIFIED"}, "Face detected");
        add({"FACE_ALERT", "FACE_BLACKLISTED"}, "Face alert");
        add({"POSE_FALL"}, "Fall detected");
        add({"POSE_ANOMALOUS"}, "Unusual pose");
        add({"SOUND_LOUD", "AUDIO_SOUND_LOUD"}, "Loud sound");
        add({"SOUND_GUN_SHOT", "AUDIO_SOUND_GUN"}, "Gunshot sound");
        add({"AUDIO_SOUND_GLASS_BREAK"}, "Glass break sound");
        add({"PEOPLECOUNT_HIGH"}, "People count high");
        add({"PEOPLECOUNT_LOW"}, "People count low");
        add({"MASK_MISSING"}, "Mask missing");
        add({"HELMET_MISSING"}, "Helmet missing");
        add({"GLOVES_MISSING"}, "Gloves missing");
        add({"DOWN"}, "Offline");
        add({"SLOW_INTERNET"}, "Slow internet");
        add({"POLICY_NOT_ASSIGNED"}, "No policy assigned");
        return table;
    }();
    if (const auto found = titles.find(trigger); found != titles.end())
        return found->second;
    const QStringList pieces = trigger.toLower().split(u'_', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return trigger;
    QStringList words = pieces;
    words[0] = capitalized(words[0]);
    return words.join(u' ');
}

QStringList RhombusEventParser::objectClasses(const QStringList& triggers)
{
    QStringList out;
    for (const QString& code : triggers) {
        QString objectClass;
        if (code == u"MOTION_HUMAN" || code == u"HUMAN_ENTER" || code == u"HUMAN_EXIT" || code == u"LOITER_HUMAN"
            || code == u"INACTIVITY_HUMAN")
            objectClass = QStringLiteral("person");
        else if (code == u"MOTION_CAR" || code == u"CAR_ENTER" || code == u"CAR_EXIT" || code == u"INACTIVITY_CAR")
            objectClass = QStringLiteral("vehicle");
        else if (code == u"MOTION_ANIMAL")
            objectClass = QStringLiteral("animal");
        else if (code == u"MOTION_PACKAGE" || code == u"PACKAGE_ARRIVED" || code == u"PACKAGE_DEPARTED")
            objectClass = QStringLiteral("package");
        else if (code.startsWith(u"LICENSEPLATE"))
            objectClass = QStringLiteral("licensePlate");
        else if (code.startsWith(u"FACE"))
            objectClass = QStringLiteral("face");
        appendUnique(out, objectClass);
    }
    return out;
}

bool RhombusEventParser::wantsDetails(const QStringList& triggers)
{
    return std::ranges::any_of(triggers, [](const QString& code) {
        return code.startsWith(u"LICENSEPLATE") || code.startsWith(u"FACE") || code == u"MOTION_CAR"
               || code.startsWith(u"CAR_");
    });
}

EventValue::Object RhombusEventParser::detailFields(const std::optional<EventValue>& details)
{
    EventValue::Object out;
    if (!details || !details->object())
        return out;
    const EventValue::Object& record = *details->object();
    QStringList plates;
    QStringList faces;
    QStringList vehicles;
    const auto items = [&record](const QString& name) -> const EventValue::Array* {
        const auto found = record.find(name);
        return found == record.end() ? nullptr : found->second.array();
    };
    const auto take = [](QStringList& list, const EventValue::Object& item, const QString& name) {
        if (const auto text = stringMember(item, name))
            appendUnique(list, *text);
    };
    if (const auto* seekPoints = items(QStringLiteral("seekPoints"))) {
        for (const EventValue& item : *seekPoints) {
            if (const auto* object = item.object()) {
                take(plates, *object, QStringLiteral("lp"));
                take(faces, *object, QStringLiteral("fn"));
                take(vehicles, *object, QStringLiteral("vn"));
            }
        }
    }
    for (const QString& member : {QStringLiteral("recognizedEventVehicles"), QStringLiteral("unrecognizedEventVehicles")}) {
        if (const auto* vehicleItems = items(member)) {
            for (const EventValue& item : *vehicleItems) {
                if (const auto* object = item.object()) {
                    take(plates, *object,
                         stringMember(*object, QStringLiteral("licensePlate")) ? QStringLiteral("licensePlate")
                                                                               : QStringLiteral("plate"));
                    take(vehicles, *object, QStringLiteral("name"));
                }
            }
        }
    }
    if (const auto* faceItems = items(QStringLiteral("recognizedEventFaces"))) {
        for (const EventValue& item : *faceItems) {
            if (const auto* object = item.object())
                take(faces, *object,
                     stringMember(*object, QStringLiteral("name")) ? QStringLiteral("name") : QStringLiteral("faceName"));
        }
    }
    if (!plates.isEmpty())
        out[QStringLiteral("plate")] = EventValue(EventValue::Object{{QStringLiteral("text"), EventValue(plates.first())},
                                                                     {QStringLiteral("all"), stringArray(plates)}});
    if (!faces.isEmpty())
        out[QStringLiteral("faces")] = stringArray(faces);
    if (!vehicles.isEmpty())
        out[QStringLiteral("vehicles")] = stringArray(vehicles);
    out[QStringLiteral("details")] = *details;
    return out;
}

QString RhombusEventParser::fieldTitle(const QString& memberName)
{
    static const std::map<QString, QString> titles{
        {QStringLiteral("connectionStatus"), QStringLiteral("connection")},
        {QStringLiteral("healthStatus"), QStringLiteral("health")},
        {QStringLiteral("healthStatusDetails"), QStringLiteral("health details")},
        {QStringLiteral("firmwareVersion"), QStringLiteral("firmware version")},
        {QStringLiteral("firmwareUpdateInProgress"), QStringLiteral("firmware update")},
        {QStringLiteral("lanAddresses"), QStringLiteral("LAN address")},
        {QStringLiteral("externalIPAddress"), QStringLiteral("external address")},
        {QStringLiteral("locationUuid"), QStringLiteral("location")},
        {QStringLiteral("policyUuid"), QStringLiteral("policy")},
        {QStringLiteral("liveStreamShared"), QStringLiteral("live stream sharing")},
    };
    if (const auto found = titles.find(memberName); found != titles.end())
        return found->second;
    static const QRegularExpression boundary(QStringLiteral("([a-z0-9])([A-Z])"));
    QString spaced = memberName;
    spaced.replace(boundary, QStringLiteral("\\1 \\2"));
    return spaced.toLower();
}

} // namespace orlentis
