#pragma once

#include <QString>

namespace orlentis {

// The user's base folders by the XDG rules: the variable when it holds an absolute path, else the
// default under HOME, else (no usable HOME) the temporary folder. Read on every call, so tests can
// point them elsewhere.
QString userCacheFolder();  // $XDG_CACHE_HOME or ~/.cache
QString userConfigFolder(); // $XDG_CONFIG_HOME or ~/.config
QString userDataFolder();   // $XDG_DATA_HOME or ~/.local/share

} // namespace orlentis
