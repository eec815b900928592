#include "OrlentisDesign/SettingsNotice.h"

#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SymbolView.h"

#include <QPainter>

namespace orlentis {

SettingsNotice::SettingsNotice(const QString& title, std::optional<QString> message, const QString& symbol,
                               const QColor& tint, QWidget* actions, QWidget* parent)
    : ArrangedWidget(parent)
    , m_tint(tint)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("settingsNotice"));
    m_glyph = new SymbolView(symbol, TextStyle::body, this);
    m_glyph->setColor(tint);
    m_title = new DesignLabel(title, TextStyle::subheadline, this);
    m_title->setTextStyle(TextStyle::subheadline, QFont::DemiBold);
    m_title->setWrapping(true);
    m_title->setObjectName(QStringLiteral("noticeTitle"));
    if (message) {
        m_message = new DesignLabel(*message, TextStyle::subheadline, this);
        m_message->setForeground(Foreground::secondary);
        m_message->setWrapping(true);
        m_message->setObjectName(QStringLiteral("noticeMessage"));
    }
    if (m_actions)
        m_actions->setParent(this);
    setAccessibleName(message ? title + QStringLiteral(", ") + *message : title);
}

int SettingsNotice::idealSummaryWidth() const
{
    return preferredSize(m_glyph).width() + kSummarySpacing + std::max(idealTextWidth(m_title), idealTextWidth(m_message));
}

int SettingsNotice::idealWidth() const
{
    int width = idealSummaryWidth() + kAcrossSpacing + kFlexibleMinimum;
    if (m_actions)
        width += kAcrossSpacing + preferredSize(m_actions).width();
    return width + 2 * kInset;
}

int SettingsNotice::minimumWidth() const
{
    return 2 * kInset + preferredSize(m_glyph).width() + kSummarySpacing + 60;
}

bool SettingsNotice::isAcross(int width) const
{
    return idealWidth() <= width;
}

// Lays the summary out at (x, y) within `width`; returns its height.
int SettingsNotice::summaryHeight(int width, bool apply, int x, int y) const
{
    const QSize glyph = preferredSize(m_glyph);
    const int textX = glyph.width() + kSummarySpacing;
    const int textWidth = std::max(1, width - textX);
    const int titleH = heightOf(m_title, textWidth);
    int height = titleH;
    if (m_message)
        height += kTextSpacing + heightOf(m_message, textWidth);
    if (apply) {
        // The glyph stands on the title's first line, as first-baseline alignment puts it.
        const int firstLine = QFontMetrics(m_title->font()).height();
        m_glyph->setGeometry(x, y + (firstLine - glyph.height()) / 2, glyph.width(), glyph.height());
        m_title->setGeometry(x + textX, y, textWidth, titleH);
        if (m_message)
            m_message->setGeometry(x + textX, y + titleH + kTextSpacing, textWidth, heightOf(m_message, textWidth));
    }
    return std::max(height, glyph.height());
}

int SettingsNotice::arrange(int width, bool apply) const
{
    const int inner = std::max(1, width - 2 * kInset);
    const QSize actions = m_actions ? preferredSize(m_actions) : QSize();
    if (isAcross(width)) {
        const int summaryWidth = idealSummaryWidth();
        const int summaryH = summaryHeight(summaryWidth, false, 0, 0);
        const int contentH = std::max(summaryH, m_actions ? actions.height() : 0);
        if (apply) {
            summaryHeight(summaryWidth, true, kInset, kInset + (contentH - summaryH) / 2);
            if (m_actions)
                m_actions->setGeometry(width - kInset - actions.width(), kInset + (contentH - actions.height()) / 2,
                                       actions.width(), actions.height());
        }
        return contentH + 2 * kInset;
    }
    int y = kInset;
    y += summaryHeight(inner, apply, kInset, y);
    if (m_actions) {
        y += kStackedSpacing;
        const int w = std::min(actions.width(), inner);
        const int h = m_actions->hasHeightForWidth() ? m_actions->heightForWidth(w) : actions.height();
        if (apply)
            m_actions->setGeometry(kInset, y, w, h);
        y += h;
    }
    return y + kInset;
}

void SettingsNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_tint;
    fill.setAlphaF(0.09f);
    p.fillPath(ContinuousShape::roundedRect(rect(), kCornerRadius), fill);
}

} // namespace orlentis
