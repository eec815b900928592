#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <optional>

namespace orlentis {

// The service region of a Rhombus organization; it selects the API address. Stored as its raw text.
enum class RhombusRegion { unitedStates, europe };

inline constexpr std::array<RhombusRegion, 2> kAllRhombusRegions{RhombusRegion::unitedStates, RhombusRegion::europe};

// "us" / "eu"; also the region's `id`.
QString rawValue(RhombusRegion region);
QString title(RhombusRegion region);
std::optional<RhombusRegion> rhombusRegionFromRawValue(QStringView text);
QString apiHost(RhombusRegion region);
// "https://" + apiHost + "/api"
QUrl apiBaseURL(RhombusRegion region);

// A Rhombus organization the user added. `make` and the decoder trim the texts, give a blank
// name the default and drop a blank `orgUUID`; assigning a field stores it unchanged. The API key
// is kept in the record as a plain text value.
struct RhombusOrganizationRecord {
    static inline const QString kDefaultName = QStringLiteral("Rhombus");

    QUuid id;
    QString name = kDefaultName;
    QString apiKey;
    RhombusRegion region = RhombusRegion::unitedStates;
    std::optional<QString> orgUUID;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;

    static RhombusOrganizationRecord make(const QUuid& id, const QString& name, const QString& apiKey, RhombusRegion region,
                                          const std::optional<QString>& orgUUID, nimbra::Date createdAt,
                                          nimbra::Date updatedAt);

    bool hasAPIKey() const { return !apiKey.isEmpty(); }
    bool hasSameConnection(const RhombusOrganizationRecord& other) const
    {
        return apiKey == other.apiKey && region == other.region;
    }
    QString displayEndpoint() const { return apiHost(region); }
    // Same record, else the same service organization, else (same region) the same non-empty key.
    bool matches(const RhombusOrganizationRecord& other) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<RhombusOrganizationRecord> fromJson(const QJsonObject& object);

    bool operator==(const RhombusOrganizationRecord&) const = default;
};

} // namespace orlentis
