#include "NimbraUI/OurAppIcon.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"

#include <QPainter>
#include <QPainterPath>

namespace nimbra {

using orlentis::Appearance;
using orlentis::ContinuousShape;
using orlentis::Foreground;

namespace {
// Room for the shadow around the 60-point square.
constexpr int kShadowMargin = 3;
}

OurAppIcon::OurAppIcon(std::optional<QImage> image, QString name, QWidget* parent)
    : QWidget(parent), m_image(std::move(image)), m_name(std::move(name))
{
    // Decorative: the card's title says which application it is.
    setAccessibleName(QString());
    setFixedSize(sizeHint());
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QSize OurAppIcon::sizeHint() const
{
    return {kSide + 2 * kShadowMargin, kSide + 2 * kShadowMargin};
}

void OurAppIcon::setImage(std::optional<QImage> image)
{
    m_image = std::move(image);
    update();
}

void OurAppIcon::setRedacted(bool redacted)
{
    m_redacted = redacted;
    update();
}

void OurAppIcon::paint(QPainter& painter, const QRectF& box, const std::optional<QImage>& image, const QString& letter)
{
    const auto& look = Appearance::shared();
    const QPainterPath shape = ContinuousShape::roundedRect(box, kCornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Shadow: black at 0.14, about 4.3 blur, 1.875 down; drawn as a few widening rings.
    for (int i = 3; i >= 1; --i) {
        const qreal grow = i * 0.9;
        painter.fillPath(ContinuousShape::roundedRect(box.translated(0, 1.875).adjusted(-grow, -grow, grow, grow),
                                                      kCornerRadius + grow),
                         QColor(0, 0, 0, int(0.14 * 255 / 4.0 * (5 - i) / 2.5)));
    }
    painter.setClipPath(shape);
    if (image && !image->isNull()) {
        painter.fillPath(shape, Qt::white);
        const QSize scaled = image->size().scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2.0, box.center().y() - scaled.height() / 2.0,
                            scaled.width(), scaled.height());
        painter.drawImage(target, *image);
    } else {
        painter.fillPath(shape, look.foreground(Foreground::quaternary));
        if (!letter.isEmpty()) {
            QFont font = painter.font();
            font.setPixelSize(25);
            font.setWeight(QFont::DemiBold);
            painter.setFont(font);
            painter.setPen(look.foreground(Foreground::tertiary));
            painter.drawText(box, Qt::AlignCenter, letter);
        }
    }
    painter.setClipping(false);
    QColor hairline = look.foreground(Foreground::primary);
    hairline.setAlphaF(0.1);
    painter.setPen(QPen(hairline, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::roundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), kCornerRadius - 0.25));
    painter.restore();
}

void OurAppIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString letter = m_redacted || m_name.isEmpty() ? QString() : m_name.left(m_name.at(0).isHighSurrogate() ? 2 : 1);
    paint(painter, QRectF(kShadowMargin, kShadowMargin - 1, kSide, kSide), m_redacted ? std::nullopt : m_image, letter);
}

} // namespace nimbra
