#pragma once

#include "Models/RhombusCameraReference.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace orlentis {

// One raw HTTP stream that Rhombus publishes for a camera on the local network. Its addresses are
// bearer links: whoever holds one can watch, so they are never logged.
struct RhombusRawStream {
    std::optional<QString> deviceUuid{};
    std::optional<QString> name{};
    std::optional<QString> lanVideoUrl{};
    std::optional<QString> lanVideoLowResUrl{};
    std::optional<QString> videoPath{};
    std::optional<QString> videoLowResPath{};
    std::optional<QString> customPathPart{};
    std::optional<QString> createdBy{};
    std::optional<double> createdAtMs{};

    // The published address of that quality when it is an http or https URL; the other quality's
    // address never stands in.
    std::optional<QUrl> url(RhombusStreamQuality quality) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<RhombusRawStream> fromJson(const QJsonObject& object);

    bool operator==(const RhombusRawStream&) const = default;
};

} // namespace orlentis
