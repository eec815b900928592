#include "CameraONVIF/OnvifEventStream.h"

#include "CameraONVIF/OnvifEventValues.h"
#include "Models/EventIdentity.h"

namespace orlentis {

namespace {

EventValue itemList(const std::vector<OnvifEventItem>& items)
{
    EventValue::Array out;
    out.reserve(items.size());
    for (const OnvifEventItem& item : items)
        out.push_back(EventValue(EventValue::Object{{QStringLiteral("name"), EventValue(item.name)},
                                                    {QStringLiteral("value"), item.value}}));
    return EventValue(std::move(out));
}

} // namespace

void OnvifEventStream::publish(const OnvifEventNotification& notification, const QList<OnvifProfile>& profiles)
{
    const bool deviceWide = isDeviceWideTopic(notification);
    const std::vector<QUuid> routed = boundCameraIDs(routingSourceItems(notification), m_bindings, profiles, deviceWide);
    const bool routingValid = !routed.empty();
    const std::vector<QUuid> targets = routingValid ? routed : allCameraIDs();

    std::optional<EventTypeDescriptor> advertised;
    if (const auto found = m_advertisedTypes.find(notification.typeID); found != m_advertisedTypes.end())
        advertised = found->second;
    EventTypeDescriptor descriptor;
    if (advertised) {
        descriptor = *advertised;
    } else {
        descriptor.id = notification.typeID;
        descriptor.provider = CameraEventProvider::onvif;
        descriptor.title = notification.topic;
        descriptor.isAdvertised = false;
    }
    const std::optional<bool> active = propertyState(notification, advertised);
    const std::optional<QString> plate = licensePlate(notification);
    const QStringList sourceFingerprints = notification.sourceFingerprints();
    const QStringList keyFingerprints = notification.keyFingerprints();

    EventValue::Array topicPath;
    for (const OnvifTopicPathElement& element : notification.topicPath)
        topicPath.push_back(EventValue(EventValue::Object{{QStringLiteral("namespace"), EventValue(element.namespaceURI)},
                                                          {QStringLiteral("name"), EventValue(element.name)}}));
    const EventValue native(EventValue::Object{
        {QStringLiteral("source"), sectionValue(notification.source, QStringLiteral("source"), descriptor)},
        {QStringLiteral("key"), sectionValue(notification.keys, QStringLiteral("key"), descriptor)},
        {QStringLiteral("data"), sectionValue(notification.data, QStringLiteral("data"), descriptor)},
        {QStringLiteral("sourceItems"), itemList(notification.source)},
        {QStringLiteral("keyItems"), itemList(notification.keys)},
        {QStringLiteral("dataItems"), itemList(notification.data)},
        {QStringLiteral("topic"), EventValue(notification.topic)},
        {QStringLiteral("topicPath"), EventValue(std::move(topicPath))},
    });
    EventValue::Object payload;
    if (active)
        payload[QStringLiteral("active")] = EventValue(*active);
    if (plate)
        payload[QStringLiteral("plate")] = EventValue(EventValue::Object{{QStringLiteral("text"), EventValue(*plate)}});

    for (const QUuid& cameraID : targets) {
        const QString cameraText = cameraID.toString(QUuid::WithoutBraces).toUpper();
        const QString sourceID =
            EventIdentity::make(QStringList{QStringLiteral("onvif"), m_connectionID, cameraText} + sourceFingerprints);
        const QString propertyID = EventIdentity::make(QStringList{sourceID, notification.typeID} + keyFingerprints);

        CameraEventPhase phase = CameraEventPhase::occurred;
        const auto store = [&] {
            if (active)
                m_propertyStates[propertyID] = *active;
        };
        if (!notification.operation) {
            store();
        } else if (*notification.operation == u"Initialized") {
            phase = CameraEventPhase::initialized;
            store();
        } else if (*notification.operation == u"Deleted") {
            phase = CameraEventPhase::deleted;
            m_propertyStates.erase(propertyID);
        } else if (*notification.operation == u"Changed") {
            phase = CameraEventPhase::updated;
            if (active) {
                const auto stored = m_propertyStates.find(propertyID);
                if (stored == m_propertyStates.end() || stored->second != *active)
                    phase = *active ? CameraEventPhase::started : CameraEventPhase::ended;
                store();
            }
        } else {
            store();
        }
        if (qsizetype(m_propertyStates.size()) > kMaxPropertyStates)
            m_propertyStates.clear();

        const QString line = QStringLiteral("ONVIF event topic=") + notification.topic + QStringLiteral(" operation=")
                             + notification.operation.value_or(QStringLiteral("none")) + QStringLiteral(" phase=")
                             + rawValue(phase) + QStringLiteral(" active=")
                             + (active ? (*active ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("none"))
                             + QStringLiteral(" camera=") + cameraText + QStringLiteral(" routed=")
                             + (routingValid ? QStringLiteral("true") : QStringLiteral("false"));
        if (phase == CameraEventPhase::initialized)
            m_logger.debug(line);
        else
            m_logger.info(line);

        emitUpdate(EventStreamDescriptorUpdate{cameraID, descriptor});
        CameraEvent event;
        event.id = QUuid::createUuid();
        event.cameraID = cameraID;
        event.provider = CameraEventProvider::onvif;
        event.connectionID = m_connectionID;
        event.typeID = notification.typeID;
        event.typeName = notification.topic;
        event.sourceID = sourceID;
        event.propertyID = propertyID;
        event.phase = phase;
        event.occurredAt = notification.occurredAt;
        event.receivedAt = m_options.now();
        event.source = itemList(notification.source);
        event.keys = itemList(notification.keys);
        event.payload = EventValue(payload);
        event.native = native;
        event.rawPayload = notification.rawXML;
        event.operation = notification.operation;
        event.isReplay = false;
        event.routingValid = routingValid;
        emitUpdate(std::move(event));
    }
}

} // namespace orlentis
