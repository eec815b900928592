#include "OrlentisDesign/LibraryPalette.h"

namespace orlentis {

QColor LibraryPalette::accent()
{
    static const QColor indigo = QColor::fromRgbF(88 / 255.0f, 86 / 255.0f, 214 / 255.0f);
    return indigo;
}

QColor LibraryPalette::background(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.055f, 0.065f, 0.085f)
                                       : QColor::fromRgbF(0.955f, 0.963f, 0.98f);
}

QColor LibraryPalette::surface(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.095f, 0.11f, 0.14f) : QColor(Qt::white);
}

} // namespace orlentis
