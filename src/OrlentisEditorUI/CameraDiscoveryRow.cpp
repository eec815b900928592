#include "OrlentisEditorUI/CameraDiscoveryRow.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QPainter>
#include <QTextLayout>

namespace orlentis {

namespace {
constexpr int kMarkSize = 18;
constexpr int kTextSpacing = 6;
constexpr int kPadding = 4;
} // namespace

CameraDiscoveryRow::CameraDiscoveryRow(const QString& title, const QString& detail, const QString& symbol, bool added,
                                       QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContent(title, detail, symbol, added);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void CameraDiscoveryRow::setContent(const QString& title, const QString& detail, const QString& symbol, bool added)
{
    setText(title);
    m_detail = detail;
    m_symbol = symbol;
    m_added = added;
    setAccessibleName(title);
    setAccessibleDescription(added ? tr("Already added") : QString());
    updateGeometry();
    update();
}

QFont CameraDiscoveryRow::titleFont() const
{
    return Appearance::font(TextStyle::headline, font());
}

QFont CameraDiscoveryRow::detailFont() const
{
    return Appearance::font(TextStyle::caption, font());
}

int CameraDiscoveryRow::textWidth(int width) const
{
    return std::max(40, width - 2 * kPadding - kTile - 2 * kSpacing - kMarkSize);
}

QString CameraDiscoveryRow::shownDetail(int width) const
{
    // At most two lines: the second is cut with an ellipsis.
    const QFontMetrics metrics(detailFont());
    QTextLayout layout(m_detail, detailFont());
    layout.beginLayout();
    QStringList lines;
    int start = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        start = line.textStart();
        if (lines.size() == 1) {
            lines.append(metrics.elidedText(m_detail.mid(start).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(m_detail.mid(start, line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(u'\n');
}

int CameraDiscoveryRow::heightForWidth(int width) const
{
    const int textW = textWidth(width);
    const int titleHeight = QFontMetrics(titleFont()).boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap, text()).height();
    const QString detail = shownDetail(textW);
    const int detailHeight = detail.isEmpty() ? 0 : QFontMetrics(detailFont()).lineSpacing() * (detail.count(u'\n') + 1);
    const int textHeight = titleHeight + (detail.isEmpty() ? 0 : kTextSpacing + detailHeight);
    return std::max({kMinimumHeight, kTile + 2 * kPadding, textHeight + 2 * kPadding});
}

QSize CameraDiscoveryRow::sizeHint() const
{
    const int width = kTile + 2 * kSpacing + kMarkSize + 2 * kPadding
        + std::max(QFontMetrics(titleFont()).horizontalAdvance(text()), QFontMetrics(detailFont()).horizontalAdvance(m_detail));
    return {std::min(width, 520), heightForWidth(std::min(width, 520))};
}

QSize CameraDiscoveryRow::minimumSizeHint() const
{
    return {kTile + 2 * kSpacing + kMarkSize + 80, kMinimumHeight};
}

void CameraDiscoveryRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CameraDiscoveryRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CameraDiscoveryRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = LibraryPalette::accent();
    const bool focused = hasFocus();
    if (focused || isDown()) {
        p.fillPath(ContinuousShape::roundedRect(QRectF(rect()), 12), accent);
    } else if (m_hovered) {
        QColor hover = accent;
        hover.setAlphaF(0.06);
        p.fillPath(ContinuousShape::roundedRect(QRectF(rect()), 12), hover);
    }
    const Appearance& look = Appearance::shared();
    const QColor white(Qt::white);
    auto faded = [](QColor color, qreal alpha) {
        color.setAlphaF(alpha);
        return color;
    };

    const QRectF tile(kPadding, (height() - kTile) / 2.0, kTile, kTile);
    p.fillPath(ContinuousShape::roundedRect(tile, 14), focused ? faded(white, 0.18) : faded(accent, 0.08));
    const qreal glyph = SymbolIcon::sizeForFont(Appearance::font(TextStyle::title3, font()));
    SymbolIcon::paint(p, QRectF(tile.center().x() - glyph / 2, tile.center().y() - glyph / 2, glyph, glyph), m_symbol,
                      focused ? white : accent);

    const int textX = kPadding + kTile + kSpacing;
    const int textW = textWidth(width());
    const QFontMetrics titleMetrics(titleFont());
    const QRect titleBox =
        titleMetrics.boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap, text());
    const QString detail = shownDetail(textW);
    const QFontMetrics detailMetrics(detailFont());
    const int detailHeight = detail.isEmpty() ? 0 : detailMetrics.lineSpacing() * (detail.count(u'\n') + 1);
    const int total = titleBox.height() + (detail.isEmpty() ? 0 : kTextSpacing + detailHeight);
    int y = (height() - total) / 2;
    p.setFont(titleFont());
    p.setPen(focused ? white : look.foreground(Foreground::primary));
    p.drawText(QRect(textX, y, textW, titleBox.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
    y += titleBox.height() + kTextSpacing;
    if (!detail.isEmpty()) {
        p.setFont(detailFont());
        p.setPen(focused ? faded(white, 0.85) : look.foreground(Foreground::secondary));
        p.drawText(QRect(textX, y, textW, detailHeight), Qt::AlignLeft | Qt::AlignTop, detail);
    }

    const QRectF mark(width() - kPadding - kMarkSize, (height() - kMarkSize) / 2.0, kMarkSize, kMarkSize);
    if (m_added)
        SymbolIcon::paint(p, mark, QStringLiteral("checkmark.circle.fill"), focused ? white : look.systemGreen());
    else
        SymbolIcon::paint(p, mark.adjusted(3, 3, -3, -3), QStringLiteral("chevron.right"),
                          focused ? faded(white, 0.85) : look.foreground(Foreground::secondary));
}

} // namespace orlentis
