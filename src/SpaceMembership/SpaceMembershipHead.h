#pragma once

#include <QHashFunctions>
#include <QString>

#include <compare>
#include <vector>

namespace orlentis {

// Names an operation as the predecessor of later ones: the lower-case hexadecimal digest of the
// operation's canonical bytes. Ordered by text, which for hexadecimal digits is byte order.
struct SpaceMembershipHead {
    QString rawValue;

    SpaceMembershipHead() = default;
    explicit SpaceMembershipHead(QStringView text);

    bool operator==(const SpaceMembershipHead&) const = default;
    std::strong_ordering operator<=>(const SpaceMembershipHead& other) const;

    // Without repeats, in ascending order: the one form in which a set of heads is signed.
    static std::vector<SpaceMembershipHead> normalized(std::vector<SpaceMembershipHead> heads);
    // "[h1, h2]", "[]" when empty.
    static QString listText(const std::vector<SpaceMembershipHead>& heads);
};

inline size_t qHash(const SpaceMembershipHead& head, size_t seed = 0) { return qHash(head.rawValue, seed); }

} // namespace orlentis
