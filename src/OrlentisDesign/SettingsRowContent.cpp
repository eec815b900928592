#include "OrlentisDesign/SettingsRowContent.h"

#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/SettingsMetrics.h"
#include "OrlentisDesign/SymbolView.h"

namespace orlentis {

namespace {
constexpr int kSpacing = SettingsMetrics::contentSpacing;
} // namespace

SettingsRowContent::SettingsRowContent(const QString& title, std::optional<QString> detail,
                                       std::optional<QString> symbol, const QColor& tint, SettingsRowRole role,
                                       std::optional<QString> value, SettingsRowAccessory accessory, QWidget* trailing,
                                       QWidget* parent)
    : ArrangedWidget(parent)
    , m_trailing(trailing)
{
    setObjectName(QStringLiteral("settingsRowContent"));
    m_label = new SettingsRowLabel(title, std::move(detail), std::move(symbol), tint, role, this);
    if (value) {
        m_value = new ElidedLabel(*value, TextStyle::subheadline, this);
        m_value->setForeground(Foreground::secondary);
        m_value->setObjectName(QStringLiteral("rowValue"));
    }
    if (m_trailing)
        m_trailing->setParent(this);
    if (accessory != SettingsRowAccessory::none) {
        m_accessory = new SymbolView(symbolOf(accessory), TextStyle::footnote, this);
        m_accessory->setTextStyle(TextStyle::footnote, QFont::DemiBold);
        m_accessory->setForeground(Foreground::tertiary);
        m_accessory->setObjectName(QStringLiteral("rowAccessory"));
    }
}

bool SettingsRowContent::isStacked() const
{
    return m_value && Appearance::isAccessibilityTextSize(font());
}

int SettingsRowContent::idealWidth() const
{
    int width = m_label->idealWidth() + kSpacing + SettingsMetrics::flexibleMinimum;
    if (m_value)
        width += kSpacing + m_value->sizeHint().width();
    if (m_trailing)
        width += kSpacing + preferredSize(m_trailing).width();
    if (m_accessory)
        width += kSpacing + preferredSize(m_accessory).width();
    return width;
}

int SettingsRowContent::minimumWidth() const
{
    return 80;
}

int SettingsRowContent::arrange(int width, bool apply) const
{
    const bool large = Appearance::isAccessibilityTextSize(font());
    const bool stacked = large && m_value;
    const QSize trailingSize = m_trailing ? preferredSize(m_trailing) : QSize();
    const QSize accessorySize = m_accessory ? preferredSize(m_accessory) : QSize();

    // Everything after the label (or the stacked column), laid out from the trailing edge.
    int right = width;
    int accessoryX = 0, trailingX = 0;
    if (m_accessory) {
        right -= accessorySize.width();
        accessoryX = right;
        right -= kSpacing;
    }
    if (m_trailing) {
        right -= trailingSize.width();
        trailingX = right;
        right -= kSpacing;
    }
    if (large) {
        // The flexible space of minimum length 0 is an item of its own, with its spacing.
        right -= kSpacing;
    }

    int labelWidth = 0, valueWidth = 0, height = 0, labelHeight = 0, valueHeight = 0;
    if (stacked) {
        labelWidth = std::max(1, right);
        valueWidth = std::min(m_value->sizeHint().width(), labelWidth);
        labelHeight = heightOf(m_label, labelWidth);
        valueHeight = m_value->sizeHint().height();
        height = labelHeight + SettingsMetrics::stackedSpacing + valueHeight;
    } else {
        int available = right - kSpacing - SettingsMetrics::flexibleMinimum;
        if (m_value)
            available -= kSpacing;
        const int valueMinimum = m_value ? m_value->minimumSizeHint().width() : 0;
        labelWidth = std::max(1, std::min(m_label->idealWidth(), available - valueMinimum));
        if (m_value)
            valueWidth = std::clamp(available - labelWidth, valueMinimum, m_value->sizeHint().width());
        labelHeight = heightOf(m_label, labelWidth);
        valueHeight = m_value ? m_value->sizeHint().height() : 0;
        height = std::max(labelHeight, valueHeight);
    }
    height = std::max({height, m_trailing ? trailingSize.height() : 0, m_accessory ? accessorySize.height() : 0});

    if (apply) {
        const int h = this->height();
        if (stacked) {
            const int y = (h - (labelHeight + SettingsMetrics::stackedSpacing + valueHeight)) / 2;
            m_label->setGeometry(0, y, labelWidth, labelHeight);
            m_value->setGeometry(0, y + labelHeight + SettingsMetrics::stackedSpacing, valueWidth, valueHeight);
        } else {
            m_label->setGeometry(0, (h - labelHeight) / 2, labelWidth, labelHeight);
            if (m_value) {
                m_value->setGeometry(right - valueWidth, (h - valueHeight) / 2, valueWidth, valueHeight);
            }
        }
        if (m_trailing)
            m_trailing->setGeometry(trailingX, (h - trailingSize.height()) / 2, trailingSize.width(),
                                    trailingSize.height());
        if (m_accessory)
            m_accessory->setGeometry(accessoryX, (h - accessorySize.height()) / 2, accessorySize.width(),
                                     accessorySize.height());
    }
    return height;
}

} // namespace orlentis
