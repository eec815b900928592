#pragma once

#include <QHashFunctions>
#include <QString>

namespace orlentis {

// Names one operation of a Space's membership log: trimmed, lower-cased text.
struct SpaceMembershipOperationID {
    QString rawValue;

    SpaceMembershipOperationID() = default;
    explicit SpaceMembershipOperationID(QStringView text);
    static SpaceMembershipOperationID make(); // a new random version 4 UUID

    bool operator==(const SpaceMembershipOperationID&) const = default;
};

inline size_t qHash(const SpaceMembershipOperationID& id, size_t seed = 0) { return qHash(id.rawValue, seed); }

} // namespace orlentis
