#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace nimbra {

// Dotted version texts ("1", "1.4", "1.4.2") read as three integers and compared numerically.
class VersionNumber {
public:
    VersionNumber() = delete;

    using Components = std::array<std::int32_t, 3>;

    // One to three dot-separated pieces of 1 to 9 ASCII digits each; missing pieces read as 0. The
    // text is not trimmed: a blank anywhere makes it unreadable.
    static std::optional<Components> components(QStringView text);

    // Whether `version` is newer than `production`: true when no production version is known
    // (absent or blank), nothing when either text is unreadable. Only `production` is trimmed.
    static std::optional<bool> isPrerelease(QStringView version, const std::optional<QString>& production);

    // Whether `version` is older than `minimum`: false when no minimum is known, nothing when either
    // text is unreadable. Only `minimum` is trimmed.
    static std::optional<bool> isDeprecated(QStringView version, const std::optional<QString>& minimum);
};

} // namespace nimbra
