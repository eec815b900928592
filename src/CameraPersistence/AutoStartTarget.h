#pragma once

#include "NimbraCore/Json.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QUuid>

namespace orlentis {

// The camera or camera group opened at launch. JSON: {"camera":{"_0":"<UUID>"}} or
// {"group":{"_0":"<UUID>"}}; exactly one of the two keys, other keys ignored.
struct AutoStartTarget {
    enum class Kind { camera, group };

    Kind kind = Kind::camera;
    QUuid id;

    static AutoStartTarget camera(const QUuid& id) { return {Kind::camera, id}; }
    static AutoStartTarget group(const QUuid& id) { return {Kind::group, id}; }

    QJsonObject toJson() const;
    static nimbra::json::Decoded<AutoStartTarget> fromJson(const QJsonObject& object);

    bool operator==(const AutoStartTarget&) const = default;
};

inline size_t qHash(const AutoStartTarget& target, size_t seed = 0)
{
    return qHashMulti(seed, int(target.kind), target.id);
}

} // namespace orlentis
