#include "OrlentisDesign/ProgressSpinner.h"

#include "OrlentisDesign/Appearance.h"

#include <QPainter>

namespace orlentis {

ProgressSpinner::ProgressSpinner(int size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("In progress"));
    m_timer.setInterval(60);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ProgressSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!Appearance::shared().reduceMotion())
        m_timer.start();
}

void ProgressSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal line = std::max(1.5, m_size / 9.0);
    const QRectF box = QRectF(rect()).adjusted(line, line, -line, -line);
    QColor track = Appearance::shared().foreground(Foreground::quaternary);
    p.setPen(QPen(track, line));
    p.drawEllipse(box);
    p.setPen(QPen(Appearance::shared().foreground(Foreground::secondary), line, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(box, (90 - m_angle) * 16, -100 * 16);
}

} // namespace orlentis
