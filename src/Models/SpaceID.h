#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>

#include "Models/SpaceDeviceID.h"
#include "NimbraCore/Json.h"

namespace orlentis {

// The identifier of a Space: trimmed, lower-cased text that goes verbatim into stored key names
// and into the membership log of a shared Space.
struct SpaceID {
    QString rawValue;

    SpaceID() = default;
    explicit SpaceID(QStringView text);
    static SpaceID make(); // a new random identifier

    // A lower-case 8-4-4-4-12 UUID text. Only such identifiers are stored or scoped, so that no
    // Space's key prefix can cover another Space's keys.
    bool isWellFormed() const;

    QJsonValue toJson() const { return rawValue; }
    static nimbra::json::Decoded<SpaceID> fromJson(const QJsonValue& json);

    bool operator==(const SpaceID&) const = default;
};

inline size_t qHash(const SpaceID& id, size_t seed = 0) { return qHash(id.rawValue, seed); }

} // namespace orlentis
