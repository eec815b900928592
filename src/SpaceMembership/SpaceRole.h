#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orlentis {

// A device's rights in a Space, on a four-step scale compared by rank.
enum class SpaceRole : std::uint8_t { viewer = 0, member = 1, admin = 2, owner = 3 };

inline constexpr std::array<SpaceRole, 4> kAllSpaceRoles = {SpaceRole::viewer, SpaceRole::member, SpaceRole::admin,
                                                           SpaceRole::owner};

QString spaceRoleText(SpaceRole role);
// Exact, case-sensitive match of "viewer", "member", "admin" or "owner".
std::optional<SpaceRole> spaceRoleFromText(QStringView text);

// A set of roles, listed in ascending rank so that equal sets always write equal bytes.
class SpaceRoles {
public:
    SpaceRoles() = default;
    SpaceRoles(std::initializer_list<SpaceRole> roles);

    bool contains(SpaceRole role) const { return m_bits & bit(role); }
    bool isEmpty() const { return m_bits == 0; }
    void insert(SpaceRole role) { m_bits |= bit(role); }
    void remove(SpaceRole role) { m_bits &= std::uint8_t(~bit(role)); }
    std::vector<SpaceRole> ascending() const;
    // Whether some held role ranks at or above the given one.
    bool hasRole(SpaceRole atLeast) const;

    bool operator==(const SpaceRoles&) const = default;

private:
    static std::uint8_t bit(SpaceRole role) { return std::uint8_t(1u << unsigned(role)); }
    std::uint8_t m_bits = 0;
};

} // namespace orlentis
