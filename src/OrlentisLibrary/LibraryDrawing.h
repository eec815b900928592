#pragma once

#include "OrlentisDesign/Appearance.h"

#include <QColor>
#include <QWidget>

namespace orlentis::library {

// Small drawing helpers the library's cards and page share.
inline QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

inline QColor foreground(Foreground level)
{
    return Appearance::shared().foreground(level);
}

inline ColorScheme scheme()
{
    return Appearance::shared().colorScheme();
}

inline bool accessibilityTextSize(const QWidget* widget)
{
    return Appearance::isAccessibilityTextSize(widget->font());
}

} // namespace orlentis::library
