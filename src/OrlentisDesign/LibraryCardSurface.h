#pragma once

#include "OrlentisDesign/Appearance.h"

#include <QPainterPath>
#include <QWidget>

namespace orlentis {

// A card: its children on the surface colour inside a rounded outline (radius 22, continuous
// corners), with a 1-pixel border laid over them along the inside of the edge. The border follows
// the contrast setting and takes no clicks; the card adds no inset of its own, so callers inset
// their content (a panel by 24, an empty state by 32). Children that reach into a corner are cut
// along the outline.
class LibraryCardSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 22;
    static constexpr qreal kBorderWidth = 1;

    explicit LibraryCardSurface(QWidget* parent = nullptr);

    static QPainterPath outline(const QRectF& rect);
    static QColor borderColor(ColorScheme scheme, ColorSchemeContrast contrast, const QPalette& palette);
    // Paints a whole card (fill and border) for views that draw their cards themselves.
    static void paintFill(QPainter& painter, const QRectF& rect, ColorScheme scheme);
    static void paintBorder(QPainter& painter, const QRectF& rect, ColorScheme scheme, ColorSchemeContrast contrast,
                            const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Border;
    void clipChild(QWidget* child);
    void clipChildren();

    Border* m_border = nullptr;
};

} // namespace orlentis
