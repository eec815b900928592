#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>

namespace orlentis {

// The stream quality chosen for a Rhombus camera. Stored as its raw text.
enum class RhombusStreamQuality { high, low };

inline constexpr std::array<RhombusStreamQuality, 2> kAllRhombusStreamQualities{RhombusStreamQuality::high,
                                                                                RhombusStreamQuality::low};

QString rawValue(RhombusStreamQuality quality);
// "High quality" / "Low quality"
QString title(RhombusStreamQuality quality);
std::optional<RhombusStreamQuality> rhombusStreamQualityFromRawValue(QStringView text);

// The link of a camera record to a camera of a Rhombus organization. `make` and the decoder trim
// every text, give a blank camera name the default and drop blank optional texts. No API key is
// held here: it stays in the organization record.
struct RhombusCameraReference {
    static inline const QString kDefaultCameraName = QStringLiteral("Rhombus Camera");

    QUuid organizationID;
    std::optional<QString> orgUUID;
    QString cameraUUID;
    QString cameraName = kDefaultCameraName;
    std::optional<QString> serialNumber;
    std::optional<QString> macAddress;
    std::optional<QString> model;
    std::optional<QString> lanAddress;
    std::optional<QString> locationUUID;
    std::optional<QString> locationName;
    RhombusStreamQuality quality = RhombusStreamQuality::high;
    std::optional<QString> streamURL;
    std::optional<std::int64_t> videoWidth;
    std::optional<std::int64_t> videoHeight;

    // Trims and defaults the fields of `reference` as the constructor of a new reference does.
    static RhombusCameraReference make(RhombusCameraReference reference);

    // rhombus://<organization record id in lower case>/<cameraUUID>?quality=<raw value>
    QString endpointString() const;
    // The model code without its "CAMERA_" prefix and with blanks for underscores.
    std::optional<QString> modelName() const;
    // Same organization and camera, or equal serial numbers (ignoring case).
    bool matches(const RhombusCameraReference& other) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<RhombusCameraReference> fromJson(const QJsonObject& object);

    bool operator==(const RhombusCameraReference&) const = default;
};

} // namespace orlentis
