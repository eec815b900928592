#include "Models/CameraEvent.h"

#include "NimbraCore/JsonFieldReader.h"
#include "NimbraCore/UuidText.h"

#include <cmath>

namespace orlentis {

namespace {

constexpr std::array kProviderTexts{u"onvif", u"uniFiProtect", u"rhombus"};
constexpr std::array kPhaseTexts{u"initialized", u"started", u"updated", u"ended", u"occurred", u"deleted"};

// A present key whose value is any JSON value; null reads as the null tree.
void readTree(nimbra::json::FieldReader& reader, const QJsonObject& object, QStringView key, EventValue& target)
{
    if (!reader.ok())
        return;
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        reader.fail(nimbra::json::missing(key));
        return;
    }
    auto value = EventValue::fromJson(it.value());
    if (!value) {
        reader.fail(nimbra::json::nested(value.error(), key));
        return;
    }
    target = std::move(*value);
}

} // namespace

QString rawValue(CameraEventProvider provider)
{
    return QString::fromUtf16(kProviderTexts[size_t(provider)]);
}

std::optional<CameraEventProvider> cameraEventProviderFromRawValue(QStringView text)
{
    for (size_t i = 0; i < kProviderTexts.size(); ++i)
        if (text == kProviderTexts[i])
            return CameraEventProvider(i);
    return std::nullopt;
}

QString rawValue(CameraEventPhase phase)
{
    return QString::fromUtf16(kPhaseTexts[size_t(phase)]);
}

std::optional<CameraEventPhase> cameraEventPhaseFromRawValue(QStringView text)
{
    for (size_t i = 0; i < kPhaseTexts.size(); ++i)
        if (text == kPhaseTexts[i])
            return CameraEventPhase(i);
    return std::nullopt;
}

QString eventTimestampText(nimbra::Date date)
{
    const double seconds = std::floor(date.secondsSince1970());
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

EventValue CameraEvent::context(const QString& cameraName) const
{
    const auto optionalText = [](const std::optional<QString>& text) { return text ? EventValue(*text) : EventValue(); };
    EventValue::Object event{
        {QStringLiteral("id"), nimbra::uuidText(id)},
        {QStringLiteral("provider"), rawValue(provider)},
        {QStringLiteral("type"), typeID},
        {QStringLiteral("name"), typeName},
        {QStringLiteral("phase"), rawValue(phase)},
        {QStringLiteral("source"), source},
        {QStringLiteral("keys"), keys},
        {QStringLiteral("payload"), payload},
        {QStringLiteral("native"), native},
        {QStringLiteral("operation"), optionalText(operation)},
        {QStringLiteral("occurrenceID"), optionalText(occurrenceID)},
        {QStringLiteral("occurredAt"), occurredAt ? EventValue(eventTimestampText(*occurredAt)) : EventValue()},
        {QStringLiteral("receivedAt"), eventTimestampText(receivedAt)},
        {QStringLiteral("raw"), rawPayload},
    };
    EventValue::Object camera{{QStringLiteral("id"), nimbra::uuidText(cameraID)}, {QStringLiteral("name"), cameraName}};
    return EventValue::Object{{QStringLiteral("schemaVersion"), 1.0},
                              {QStringLiteral("camera"), std::move(camera)},
                              {QStringLiteral("event"), std::move(event)}};
}

std::expected<QJsonObject, nimbra::json::DecodeError> CameraEvent::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("cameraID"), nimbra::json::uuidValue(cameraID)},
                       {QStringLiteral("provider"), rawValue(provider)},
                       {QStringLiteral("connectionID"), connectionID},
                       {QStringLiteral("typeID"), typeID},
                       {QStringLiteral("typeName"), typeName},
                       {QStringLiteral("sourceID"), sourceID},
                       {QStringLiteral("phase"), rawValue(phase)},
                       {QStringLiteral("receivedAt"), nimbra::json::dateValue(receivedAt)},
                       {QStringLiteral("rawPayload"), rawPayload},
                       {QStringLiteral("isReplay"), isReplay},
                       {QStringLiteral("routingValid"), routingValid}};
    nimbra::json::putOptional(object, QStringLiteral("propertyID"), propertyID);
    nimbra::json::putOptional(object, QStringLiteral("occurrenceID"), occurrenceID);
    nimbra::json::putOptionalDate(object, QStringLiteral("occurredAt"), occurredAt);
    nimbra::json::putOptional(object, QStringLiteral("operation"), operation);
    const std::pair<QString, const EventValue*> trees[] = {{QStringLiteral("source"), &source},
                                                           {QStringLiteral("keys"), &keys},
                                                           {QStringLiteral("payload"), &payload},
                                                           {QStringLiteral("native"), &native}};
    for (const auto& [key, tree] : trees) {
        auto json = tree->toJson();
        if (!json)
            return std::unexpected(nimbra::json::nested(json.error(), key));
        object.insert(key, *json);
    }
    return object;
}

nimbra::json::Decoded<CameraEvent> CameraEvent::fromJson(const QJsonObject& object)
{
    CameraEvent event;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", event.id);
    reader.required(u"cameraID", event.cameraID);
    reader.required(u"provider", event.provider, cameraEventProviderFromRawValue);
    reader.required(u"connectionID", event.connectionID);
    reader.required(u"typeID", event.typeID);
    reader.required(u"typeName", event.typeName);
    reader.required(u"sourceID", event.sourceID);
    reader.optional(u"propertyID", event.propertyID);
    reader.optional(u"occurrenceID", event.occurrenceID);
    reader.required(u"phase", event.phase, cameraEventPhaseFromRawValue);
    reader.optional(u"occurredAt", event.occurredAt);
    reader.required(u"receivedAt", event.receivedAt);
    readTree(reader, object, u"source", event.source);
    readTree(reader, object, u"keys", event.keys);
    readTree(reader, object, u"payload", event.payload);
    readTree(reader, object, u"native", event.native);
    reader.required(u"rawPayload", event.rawPayload);
    reader.optional(u"operation", event.operation);
    reader.required(u"isReplay", event.isReplay);
    reader.required(u"routingValid", event.routingValid);
    return reader.finish(std::move(event));
}

} // namespace orlentis
