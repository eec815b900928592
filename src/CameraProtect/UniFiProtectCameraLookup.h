#pragma once

#include "CameraProtect/UniFiProtectBootstrap.h"
#include "CameraProtect/UniFiProtectCameraCandidate.h"
#include "Models/UniFiProtectCameraReference.h"
#include "NimbraCore/Date.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace orlentis::UniFiProtectCameraLookup {

// Display-name order: numeric, case-insensitive, stable.
void sortByDisplayName(QList<UniFiProtectCameraConfig>& cameras);
void sortByDisplayName(QList<UniFiProtectCameraCandidate>& candidates);

// The first camera of each id wins.
QHash<QString, UniFiProtectCameraConfig> camerasByID(const QList<std::pair<QString, UniFiProtectCameraConfig>>& cameras);

// The camera with the reference's id, else the first with its MAC (letter case ignored).
std::optional<UniFiProtectCameraConfig> camera(const UniFiProtectCameraReference& reference,
                                               const UniFiProtectBootstrap& bootstrap);
// The channel the reference names by id or alias; without either, the first usable channel,
// else the first channel. A named channel that is gone gives none.
std::optional<UniFiProtectCameraChannelConfig> channel(const UniFiProtectCameraReference& reference,
                                                       const UniFiProtectCameraConfig& camera);

QHash<QString, nimbra::Date> pruneStreamDates(const QHash<QString, nimbra::Date>& dates, const QSet<QString>& keeping);

// Longest wait a console may ask for: a "Retry-After" of years must not silence it until restart.
inline constexpr double kMaximumRetryAfter = 600;
// Unreadable or absent values wait this long.
inline constexpr double kDefaultRetryAfter = 300;

// Seconds to wait after a 429: a C-locale number (no leading blank, nothing after it) or an HTTP
// date, raised to `minimum` and clamped to kMaximumRetryAfter; kDefaultRetryAfter otherwise.
double retryAfterDelay(const std::optional<QString>& value, nimbra::Date now, double minimum);

} // namespace orlentis::UniFiProtectCameraLookup
