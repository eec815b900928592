#pragma once

#include "CameraProtect/UniFiProtectCameraCandidate.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/Date.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace orlentis {

// What a view listing a console's cameras shows.
struct UniFiProtectCameraListState {
    UniFiProtectSystemRecord system;
    std::optional<QList<UniFiProtectCameraCandidate>> cameras;
    std::optional<nimbra::Date> updatedAt;
    bool isRefreshing = false;
    std::optional<UniFiProtectStreamProgress> streamProgress;
    std::optional<QString> error;
    QSet<QString> camerasAwaitingStreams;

    bool operator==(const UniFiProtectCameraListState&) const = default;
};

} // namespace orlentis
