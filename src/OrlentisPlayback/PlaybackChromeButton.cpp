#include "OrlentisPlayback/PlaybackChromeButton.h"
#include "OrlentisDesign/ElidedLabel.h"

#include "OrlentisDesign/SymbolIcon.h"

#include <QPainter>

namespace orlentis {

PlaybackChromeButton::PlaybackChromeButton(QString symbol, const QString& accessibilityLabel, const QString& helpText,
                                           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
{
    setAccessibleName(accessibilityLabel);
    setToolTip(plainToolTip(helpText));
    // Else the description read out is the tooltip's markup.
    setAccessibleDescription(helpText);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void PlaybackChromeButton::paintEvent(QPaintEvent*)
{
    const int state = !isEnabled() ? 0 : isDown() ? 1 : 2;
    const qreal ratio = devicePixelRatioF();
    if (state != m_drawnState || m_drawn.devicePixelRatioF() != ratio || m_drawn.deviceIndependentSize() != QSizeF(size())) {
        m_drawn = QPixmap((QSizeF(size()) * ratio).toSize());
        m_drawn.setDevicePixelRatio(ratio);
        m_drawn.fill(Qt::transparent);
        QPainter painter(&m_drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF glyph(kPadding, kPadding, kGlyph, kGlyph);
        // A dark backdrop and a soft shadow keep the white glyph readable over bright pictures.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 70));
        painter.drawRoundedRect(glyph.adjusted(-6, -6, 6, 6), 10, 10);
        SymbolIcon::paint(painter, glyph.translated(0, 1), m_symbol, QColor(0, 0, 0, 90), QFont::DemiBold);
        // A button that cannot act now is dimmed, so it does not look like it would.
        const QColor face = state == 0 ? QColor(255, 255, 255, 90) : state == 1 ? QColor(255, 255, 255, 180) : QColor(Qt::white);
        SymbolIcon::paint(painter, glyph, m_symbol, face, QFont::DemiBold);
        m_drawnState = state;
    }
    QPainter(this).drawPixmap(0, 0, m_drawn);
}

} // namespace orlentis
