#include "OrlentisDesign/SettingsValueRow.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsMetrics.h"

namespace orlentis {

namespace {
constexpr int kGutter = SettingsMetrics::highlightOutset;
constexpr int kInset = SettingsMetrics::rowVerticalInset;
constexpr int kSpacing = SettingsMetrics::contentSpacing;
} // namespace

SettingsValueRow::SettingsValueRow(const QString& title, std::optional<QString> detail, const QString& value,
                                   std::optional<QString> symbol, const QColor& tint, QWidget* parent)
    : ArrangedWidget(parent)
{
    setObjectName(QStringLiteral("settingsValueRow"));
    setProperty("orlentisOutset", kGutter);
    m_label = new SettingsRowLabel(title, detail, std::move(symbol), tint, SettingsRowRole::none, this);
    m_value = new DesignLabel(value, TextStyle::subheadline, this);
    m_value->setForeground(Foreground::secondary);
    m_value->setWrapping(true);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_value->setObjectName(QStringLiteral("rowValue"));
    setAccessibleName(m_label->accessibleSummary() + QStringLiteral(", ") + value);
}

bool SettingsValueRow::isStacked() const
{
    return Appearance::isAccessibilityTextSize(font());
}

int SettingsValueRow::idealWidth() const
{
    return 2 * kGutter + m_label->idealWidth() + 2 * kSpacing + SettingsMetrics::flexibleMinimum
        + idealTextWidth(m_value);
}

int SettingsValueRow::minimumWidth() const
{
    return 2 * kGutter + 80;
}

int SettingsValueRow::arrange(int width, bool apply) const
{
    const int inner = std::max(1, width - 2 * kGutter);
    int contentHeight = 0;
    if (isStacked()) {
        const int labelH = heightOf(m_label, inner);
        const int valueH = heightOf(m_value, inner);
        contentHeight = labelH + SettingsMetrics::stackedSpacing + valueH;
        const int height = std::max(SettingsMetrics::rowMinimumHeight, contentHeight + 2 * kInset);
        if (apply) {
            m_value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            const int y = (this->height() - contentHeight) / 2;
            m_label->setGeometry(kGutter, y, inner, labelH);
            m_value->setGeometry(kGutter, y + labelH + SettingsMetrics::stackedSpacing, inner, valueH);
        }
        return height;
    }
    const int available = inner - 2 * kSpacing - SettingsMetrics::flexibleMinimum;
    const int valueIdeal = idealTextWidth(m_value);
    // The label is sized first; the value keeps at least a third of the row so it can wrap there.
    const int labelW = std::max(1, std::min(m_label->idealWidth(), available - std::min(valueIdeal, available / 3)));
    const int valueW = std::max(1, std::min(valueIdeal, available - labelW));
    const int labelH = heightOf(m_label, labelW);
    const int valueH = heightOf(m_value, valueW);
    contentHeight = std::max(labelH, valueH);
    const int height = std::max(SettingsMetrics::rowMinimumHeight, contentHeight + 2 * kInset);
    if (apply) {
        m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int h = this->height();
        m_label->setGeometry(kGutter, (h - labelH) / 2, labelW, labelH);
        m_value->setGeometry(width - kGutter - valueW, (h - valueH) / 2, valueW, valueH);
    }
    return height;
}

} // namespace orlentis
