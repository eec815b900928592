#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace orlentis {

// One capture in the captures folder: the media file and who and when it shows.
struct CaptureAsset {
    enum class Kind { photo, video };

    QUuid id;
    QString cameraName; // as the caller passed it, not sanitised
    nimbra::Date createdAt;
    Kind kind = Kind::photo;
    QUrl url; // the media file inside the capture folder

    bool operator==(const CaptureAsset&) const = default;

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(QStringView text);

    // The sidecar: exactly "id", "cameraName", "createdAt", "kind" and "url", all required.
    QJsonObject toJson() const;
    static nimbra::json::Decoded<CaptureAsset> fromJson(const QJsonObject& object);
};

} // namespace orlentis
