#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>

#include "NimbraCore/Json.h"
#include "NimbraCore/UnicodeText.h"

namespace orlentis {

// The identifier of a device within a Space: trimmed text, letter case kept. Ordered by its
// text's code points, the order in which membership lists devices.
struct SpaceDeviceID {
    QString rawValue;

    SpaceDeviceID() = default;
    explicit SpaceDeviceID(QStringView text);

    QJsonValue toJson() const { return rawValue; }
    static nimbra::json::Decoded<SpaceDeviceID> fromJson(const QJsonValue& json);

    bool operator==(const SpaceDeviceID&) const = default;
    bool operator<(const SpaceDeviceID& other) const { return nimbra::compareCodePoints(rawValue, other.rawValue) < 0; }
};

inline size_t qHash(const SpaceDeviceID& id, size_t seed = 0) { return qHash(id.rawValue, seed); }

} // namespace orlentis
