#include "OrlentisDesign/ToggleSwitch.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"

#include <QPainter>

namespace orlentis {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("toggleSwitch"));
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, (height() - kHeight) / 2.0, kWidth, kHeight);
    // The surface decides, not the app's scheme: the playback panel is dark in either scheme.
    const bool onDark = palette().color(QPalette::Window).lightness() < 128;
    QColor fill = isChecked() ? palette().color(QPalette::Active, QPalette::Highlight)
                              : (onDark ? QColor(255, 255, 255, 48) : QColor(0, 0, 0, 38));
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45f);
    p.fillPath(ContinuousShape::capsule(track), fill);
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Active, QPalette::Highlight);
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 2));
        p.drawPath(ContinuousShape::capsule(track.adjusted(-1.5, -1.5, 1.5, 1.5)));
        p.setPen(Qt::NoPen);
    }
    const qreal knob = kHeight - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    const QRectF knobRect(x, track.top() + 2, knob, knob);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knobRect.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(240, 240, 240));
    p.drawEllipse(knobRect);
}

} // namespace orlentis
