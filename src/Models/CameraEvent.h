#pragma once

#include "Models/EventValue.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace orlentis {

// The source family of an event or event type. Stored as its raw text.
enum class CameraEventProvider { onvif, uniFiProtect, rhombus };

QString rawValue(CameraEventProvider provider);
std::optional<CameraEventProvider> cameraEventProviderFromRawValue(QStringView text);

// Where an event stands in the life of what it reports. Stored as its raw text.
enum class CameraEventPhase { initialized, started, updated, ended, occurred, deleted };

inline constexpr std::array kAllCameraEventPhases{
    CameraEventPhase::initialized, CameraEventPhase::started,  CameraEventPhase::updated,
    CameraEventPhase::ended,       CameraEventPhase::occurred, CameraEventPhase::deleted};

QString rawValue(CameraEventPhase phase);
std::optional<CameraEventPhase> cameraEventPhaseFromRawValue(QStringView text);

// One normalized event, the vocabulary every event source speaks to the rest of the system.
// Rules and actions consider only events with `routingValid` set and `isReplay` clear.
struct CameraEvent {
    QUuid id;
    QUuid cameraID;
    CameraEventProvider provider = CameraEventProvider::onvif;
    QString connectionID;
    QString typeID;
    QString typeName;
    QString sourceID;
    std::optional<QString> propertyID;
    std::optional<QString> occurrenceID;
    CameraEventPhase phase = CameraEventPhase::occurred;
    std::optional<nimbra::Date> occurredAt;
    nimbra::Date receivedAt;
    EventValue source;
    EventValue keys;
    EventValue payload;
    EventValue native;
    QString rawPayload;
    std::optional<QString> operation;
    bool isReplay = false;
    bool routingValid = false;

    // The document rule conditions and action templates address with field paths; its keys are
    // part of every stored rule and template.
    EventValue context(const QString& cameraName) const;

    // Fails only when a value tree holds a non-finite number.
    std::expected<QJsonObject, nimbra::json::DecodeError> toJson() const;
    static nimbra::json::Decoded<CameraEvent> fromJson(const QJsonObject& object);

    bool operator==(const CameraEvent&) const = default;
};

// An ISO 8601 UTC text with whole seconds ("2024-05-01T12:34:56Z").
QString eventTimestampText(nimbra::Date date);

} // namespace orlentis
