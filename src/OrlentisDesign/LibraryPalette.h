#pragma once

#include "OrlentisDesign/Appearance.h"

#include <QColor>

namespace orlentis {

// The colours the whole application shares: the accent and, by colour scheme, the page
// background and the surface of cards. Every scheme that is not dark is treated as light.
class LibraryPalette {
public:
    LibraryPalette() = delete;

    // The system indigo; the same value for every caller and scheme.
    static QColor accent();
    static QColor background(ColorScheme scheme);
    static QColor surface(ColorScheme scheme);

    // The colours of the current appearance.
    static QColor background() { return background(Appearance::shared().colorScheme()); }
    static QColor surface() { return surface(Appearance::shared().colorScheme()); }
};

} // namespace orlentis
