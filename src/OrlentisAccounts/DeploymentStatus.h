#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// What a managed device reports of its deployment inside a check-in. The JSON form names every
// member, absent ones as null, and cleans what it sends; `acceptedForCheckIn` decides whether the
// status goes at all.
struct DeploymentStatus {
    enum class Playback { playing, degraded, stopped, unknown };

    static constexpr int schemaVersion = 1;
    static constexpr qsizetype maximumBytes = 1024;

    std::optional<QString> appliedFingerprint = std::nullopt;
    std::optional<nimbra::Date> lastFetchAttempt = std::nullopt;
    std::optional<nimbra::Date> lastSuccess = std::nullopt;
    std::optional<QString> resultCode = std::nullopt;
    Playback playback = Playback::unknown;
    std::int64_t connectedCount = 0;
    std::int64_t expectedCount = 0;
    std::optional<nimbra::Date> nextRenewal = std::nullopt;
    std::optional<nimbra::Date> lastApply = std::nullopt;

    static QString playbackText(Playback playback);
    static std::optional<Playback> playbackFromText(QStringView text);

    // The status unchanged when it may be sent; nothing for negative counts, an identifier
    // outside its characters or length, a date that is not finite or does not fit in 64-bit
    // milliseconds, or a JSON form over 1,024 bytes.
    std::optional<DeploymentStatus> acceptedForCheckIn() const;

    // A date as whole milliseconds since 1970, halves away from zero; nothing when it is not
    // finite or does not fit a signed 64-bit integer.
    static std::optional<std::int64_t> milliseconds(nimbra::Date date);

    QJsonObject toJson() const;
    static nimbra::json::Decoded<DeploymentStatus> fromJson(const QJsonObject& object);

    bool operator==(const DeploymentStatus&) const = default;
};

// The rules that clean the managed-enrollment values before a check-in carries them.
namespace EnrollmentField {
inline constexpr qsizetype maximumTokenLength = 200;
inline constexpr qsizetype maximumSerialLength = 32;

// Trimmed; refused when empty, longer than 200 characters, or holding "$" or white space.
std::optional<QString> token(const std::optional<QString>& text);
// Trimmed; 1 to 32 ASCII letters and digits, else nothing.
std::optional<QString> serialNumber(const std::optional<QString>& text);
} // namespace EnrollmentField

} // namespace orlentis
