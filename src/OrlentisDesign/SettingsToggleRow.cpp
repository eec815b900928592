#include "OrlentisDesign/SettingsToggleRow.h"

#include "OrlentisDesign/SettingsMetrics.h"
#include "OrlentisDesign/ToggleSwitch.h"

#include <QHBoxLayout>

namespace orlentis {

SettingsToggleRow::SettingsToggleRow(const QString& title, std::optional<QString> detail,
                                     std::optional<QString> symbol, const QColor& tint, bool isOn, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsToggleRow"));
    // The same gutters as a row button, so toggle and button rows line up in one list.
    setProperty("orlentisOutset", SettingsMetrics::highlightOutset);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(SettingsMetrics::highlightOutset, SettingsMetrics::rowVerticalInset,
                               SettingsMetrics::highlightOutset, SettingsMetrics::rowVerticalInset);
    layout->setSpacing(SettingsMetrics::contentSpacing);
    m_label = new SettingsRowLabel(title, detail, std::move(symbol), tint, SettingsRowRole::none, this);
    layout->addWidget(m_label, 1);
    m_switch = new ToggleSwitch(this);
    m_switch->setChecked(isOn);
    m_switch->setAccessibleName(title);
    if (detail)
        m_switch->setAccessibleDescription(*detail);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    setMinimumHeight(SettingsMetrics::rowMinimumHeight);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_switch, &QAbstractButton::toggled, this, &SettingsToggleRow::toggled);
}

void SettingsToggleRow::setOn(bool on)
{
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(on);
}

bool SettingsToggleRow::isOn() const
{
    return m_switch->isChecked();
}

} // namespace orlentis
