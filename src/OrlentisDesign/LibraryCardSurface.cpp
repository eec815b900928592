#include "OrlentisDesign/LibraryCardSurface.h"

#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"

#include <QChildEvent>
#include <QPainter>

namespace orlentis {

// The border is its own child, kept above the content, so it is painted over the children and
// lets every mouse event through to them.
class LibraryCardSurface::Border : public QWidget {
public:
    explicit Border(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("cardBorder"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const auto& look = Appearance::shared();
        paintBorder(p, rect(), look.colorScheme(), look.contrast(), palette());
    }
};

LibraryCardSurface::LibraryCardSurface(QWidget* parent)
    : QWidget(parent)
{
    m_border = new Border(this);
    m_border->raise();
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        update();
        m_border->update();
    });
}

QPainterPath LibraryCardSurface::outline(const QRectF& rect)
{
    return ContinuousShape::roundedRect(rect, kCornerRadius);
}

QColor LibraryCardSurface::borderColor(ColorScheme scheme, ColorSchemeContrast contrast, const QPalette& palette)
{
    QColor c = Appearance::foreground(Foreground::primary, scheme, palette);
    c.setAlphaF(contrast == ColorSchemeContrast::increased ? 0.45f : 0.10f);
    return c;
}

void LibraryCardSurface::paintFill(QPainter& painter, const QRectF& rect, ColorScheme scheme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline(rect), LibraryPalette::surface(scheme));
    painter.restore();
}

void LibraryCardSurface::paintBorder(QPainter& painter, const QRectF& rect, ColorScheme scheme,
                                     ColorSchemeContrast contrast, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroked along the inside of the edge: the path inset by half the line width keeps the whole
    // line within the card, so neighbouring cards never overlap their borders.
    const qreal half = kBorderWidth / 2;
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    QPen pen(borderColor(scheme, contrast, palette), kBorderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::roundedRect(inner, kCornerRadius - half));
    painter.restore();
}

void LibraryCardSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFill(p, rect(), Appearance::shared().colorScheme());
}

void LibraryCardSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_border->setGeometry(rect());
    m_border->raise();
    clipChildren();
}

void LibraryCardSurface::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (!m_border)
        return;
    if (event->added() && event->child()->isWidgetType() && event->child() != m_border) {
        event->child()->installEventFilter(this);
        m_border->raise();
    }
}

bool LibraryCardSurface::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        && watched->isWidgetType() && watched->parent() == this) {
        clipChild(static_cast<QWidget*>(watched));
        m_border->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void LibraryCardSurface::clipChildren()
{
    for (QObject* child : children()) {
        if (child != m_border && child->isWidgetType())
            clipChild(static_cast<QWidget*>(child));
    }
}

void LibraryCardSurface::clipChild(QWidget* child)
{
    // Only children that reach into a rounded corner get a mask; the rest keep painting freely.
    const QRectF r = rect();
    const qreal reach = kCornerRadius * 1.6;
    const QRect g = child->geometry();
    const bool inCorner = (g.left() < reach || g.right() > r.right() - reach)
        && (g.top() < reach || g.bottom() > r.bottom() - reach);
    if (!inCorner) {
        if (!child->mask().isEmpty())
            child->clearMask();
        return;
    }
    const QRegion region(outline(r).toFillPolygon().toPolygon());
    const QRegion local = region.translated(-g.topLeft()).intersected(QRect(QPoint(0, 0), g.size()));
    if (local == QRegion(QRect(QPoint(0, 0), g.size())))
        child->clearMask();
    else
        child->setMask(local);
}

} // namespace orlentis
