#pragma once

#include "OrlentisDesign/Appearance.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <optional>

namespace orlentis::test {

// Puts the application into one colour scheme (with the matching palette) for the life of a test.
class SchemeScope {
public:
    explicit SchemeScope(ColorScheme scheme)
        : m_palette(QApplication::palette())
    {
        QApplication::setPalette(Appearance::standardPalette(scheme));
        Appearance::shared().setColorSchemeOverride(scheme);
    }
    ~SchemeScope()
    {
        Appearance::shared().setColorSchemeOverride(std::nullopt);
        Appearance::shared().setContrast(ColorSchemeContrast::standard);
        QApplication::setPalette(m_palette);
    }

private:
    QPalette m_palette;
};

// Renders a widget at device-pixel ratio 1 into an image (no window needed).
inline QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace orlentis::test
