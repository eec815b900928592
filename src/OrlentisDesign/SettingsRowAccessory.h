#pragma once

#include <QString>

namespace orlentis {

// The glyph at the trailing edge of a settings row.
enum class SettingsRowAccessory { none, disclosure, external };

inline QString symbolOf(SettingsRowAccessory accessory)
{
    switch (accessory) {
    case SettingsRowAccessory::disclosure: return QStringLiteral("chevron.right");
    case SettingsRowAccessory::external: return QStringLiteral("arrow.up.right");
    case SettingsRowAccessory::none: break;
    }
    return {};
}

} // namespace orlentis
