#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace orlentis {

// What an action does. Stored as its raw text.
enum class CameraActionKind { snapshot, recording, url, speech };

inline constexpr std::array kAllCameraActionKinds{CameraActionKind::snapshot, CameraActionKind::recording,
                                                  CameraActionKind::url, CameraActionKind::speech};

QString rawValue(CameraActionKind kind);
// Exactly one of the four raw texts, letter case included.
std::optional<CameraActionKind> cameraActionKindFromRawValue(QStringView text);
// "Save snapshot", "Save recording", "Call URL", "Speak text".
QString title(CameraActionKind kind);

// Where captured media goes. Stored as its raw text.
enum class CameraActionDestination { local, photos };

inline constexpr std::array kAllCameraActionDestinations{CameraActionDestination::local,
                                                         CameraActionDestination::photos};

QString rawValue(CameraActionDestination destination);
std::optional<CameraActionDestination> cameraActionDestinationFromRawValue(QStringView text);

// A reusable automation action of a Space. Fields a kind does not use are kept as they are. The
// record holds every value as given: bounds are checked where actions are validated and edited.
struct CameraActionDefinition {
    static inline const QString kDefaultSpeechText = QStringLiteral("Someone is at {{camera.name}}.");

    QUuid id;
    QString name;
    CameraActionKind kind = CameraActionKind::snapshot;
    std::int64_t repeatTimeoutSeconds = 0;
    std::int64_t recordingDurationSeconds = 30;
    bool includeAudio = true;
    CameraActionDestination destination = CameraActionDestination::local;
    QString speechText = kDefaultSpeechText;
    QString voiceIdentifier;
    double speechVolume = 1.0;
    QString requestURL;
    QString requestMethod = QStringLiteral("POST");
    std::map<QString, QString> requestHeaders;
    QString requestBodyTemplate;
    std::int64_t requestTimeoutSeconds = 15;
    std::int64_t requestRetryCount = 0;
    std::int64_t revision = 1;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;

    CameraActionDefinition() = default;
    // Every other field at its default; both dates `now`.
    CameraActionDefinition(QUuid id, QString name, CameraActionKind kind, nimbra::Date now = nimbra::Date::now());

    // Fails only when the volume is not finite.
    std::expected<QJsonObject, nimbra::json::DecodeError> toJson() const;
    // `id` and `kind` are required; every other key falls back to its default when absent or
    // null, and fails the record when present with a wrong value. A missing `createdAt` is
    // `decodedAt`, a missing `updatedAt` the `createdAt`.
    static nimbra::json::Decoded<CameraActionDefinition> fromJson(const QJsonObject& object,
                                                                  nimbra::Date decodedAt = nimbra::Date::now());

    bool operator==(const CameraActionDefinition&) const = default;
};

size_t qHash(const CameraActionDefinition& action, size_t seed = 0);

} // namespace orlentis
