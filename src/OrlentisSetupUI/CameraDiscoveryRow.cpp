#include "OrlentisSetupUI/CameraDiscoveryRow.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisSetupUI/CameraSetupIconTile.h"

#include <QFocusEvent>
#include <QPainter>
#include <QTextLayout>

namespace orlentis {

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont titleFont(const QFont& body)
{
    return Appearance::font(TextStyle::headline, body);
}

QFont detailFont(const QFont& body)
{
    return Appearance::font(TextStyle::caption, body);
}

} // namespace

CameraDiscoveryRow::CameraDiscoveryRow(const QString& title, const QString& detail, const QString& symbol, bool added,
                                       QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_detail(detail)
    , m_symbol(symbol)
    , m_added(added)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);
    // The row's parts are read as one element; the title names it.
    setAccessibleName(title);
    setAccessibleDescription(added ? detail + QStringLiteral(", ") + kAlreadyAdded : detail);
    setToolTip({});
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

bool CameraDiscoveryRow::isDrawnFocused() const
{
    return hasFocus() && m_keyboardFocus;
}

qreal CameraDiscoveryRow::markSize() const
{
    return SymbolIcon::sizeForFont(Appearance::font(TextStyle::body, font()));
}

int CameraDiscoveryRow::textWidth(int rowWidth) const
{
    return std::max(40, rowWidth - kTileSize - 2 * kSpacing - int(std::ceil(markSize())));
}

QStringList CameraDiscoveryRow::detailLines(int rowWidth) const
{
    if (m_detail.isEmpty())
        return {};
    const QFont font = detailFont(this->font());
    const int width = textWidth(rowWidth);
    QTextLayout layout(m_detail, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == kDetailLines - 1) {
            // The last allowed line takes the rest of the text, shortened at its end.
            const QString rest = m_detail.mid(line.textStart()).simplified();
            lines.append(Appearance::elided(font, rest, Qt::ElideRight, width));
            break;
        }
        lines.append(m_detail.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int CameraDiscoveryRow::heightForWidth(int width) const
{
    const int title = QFontMetrics(titleFont(font())).height();
    const int lines = int(detailLines(width).size());
    const int detail = lines * QFontMetrics(detailFont(font())).lineSpacing();
    const int text = title + (lines > 0 ? kTitleSpacing + detail : 0);
    return std::max({kMinimumHeight, kTileSize + 8, text + 12});
}

QSize CameraDiscoveryRow::sizeHint() const
{
    const int width = kTileSize + 2 * kSpacing + int(markSize())
                      + std::max(Appearance::textWidth(titleFont(font()), m_title),
                                 std::min(320, Appearance::textWidth(detailFont(font()), m_detail)));
    return {width, heightForWidth(width)};
}

QSize CameraDiscoveryRow::minimumSizeHint() const
{
    return {kTileSize + 2 * kSpacing + 80, kMinimumHeight};
}

void CameraDiscoveryRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void CameraDiscoveryRow::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void CameraDiscoveryRow::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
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
    const auto& look = Appearance::shared();
    const bool focused = isDrawnFocused();
    const QColor white(Qt::white);
    const QRectF bounds = QRectF(rect());

    if (focused)
        p.fillPath(ContinuousShape::roundedRect(bounds, 12), LibraryPalette::accent());
    else if ((m_hovered || isDown()) && isEnabled())
        p.fillPath(ContinuousShape::roundedRect(bounds, 12), withAlpha(LibraryPalette::accent(), isDown() ? 0.1 : 0.05));

    const qreal disabled = isEnabled() ? 1.0 : 0.45;
    p.setOpacity(disabled);

    const QRectF tile(0, (height() - kTileSize) / 2.0, kTileSize, kTileSize);
    const QFont glyphFont = Appearance::font(TextStyle::title3, font());
    CameraSetupIconTile::paintTile(p, tile, kTileRadius, m_symbol, SymbolIcon::sizeForFont(glyphFont),
                                   focused ? white : LibraryPalette::accent(),
                                   focused ? withAlpha(white, 0.18) : withAlpha(LibraryPalette::accent(), 0.08));

    const QFont tFont = titleFont(font());
    const QFont dFont = detailFont(font());
    const int tw = textWidth(width());
    const QStringList lines = detailLines();
    const int titleHeight = QFontMetrics(tFont).height();
    const int lineSpacing = QFontMetrics(dFont).lineSpacing();
    const int textHeight = titleHeight + (lines.isEmpty() ? 0 : kTitleSpacing + int(lines.size()) * lineSpacing);
    const qreal x = kTileSize + kSpacing;
    qreal y = (height() - textHeight) / 2.0;
    p.setFont(tFont);
    p.setPen(focused ? white : look.foreground(Foreground::primary));
    p.drawText(QRectF(x, y, tw, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               Appearance::elided(tFont, m_title, Qt::ElideRight, tw));
    y += titleHeight + kTitleSpacing;
    p.setFont(dFont);
    p.setPen(focused ? withAlpha(white, 0.85) : look.foreground(Foreground::secondary));
    for (const QString& line : lines) {
        p.drawText(QRectF(x, y, tw, lineSpacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineSpacing;
    }

    const qreal mark = markSize();
    QColor markColor;
    if (focused)
        markColor = m_added ? white : withAlpha(white, 0.85);
    else
        markColor = m_added ? look.systemGreen() : look.foreground(Foreground::secondary);
    SymbolIcon::paint(p, QRectF(width() - mark - 4, (height() - mark) / 2.0, mark, mark), trailingSymbol(), markColor);
}

} // namespace orlentis
