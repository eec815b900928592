#include "OrlentisDesign/SettingsButtonRow.h"

namespace orlentis {

SettingsButtonRow::SettingsButtonRow(const QString& title, std::optional<QString> detail,
                                     std::optional<QString> symbol, const QColor& tint, SettingsRowRole role,
                                     std::optional<QString> value, SettingsRowAccessory accessory,
                                     std::function<void()> action, QWidget* parent)
    : SettingsRowButton(new SettingsRowContent(title, detail, std::move(symbol), tint, role, value, accessory), parent)
    , m_content(static_cast<SettingsRowContent*>(label()))
    , m_role(role)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("settingsButtonRow"));
    QString name = title;
    if (detail)
        name += QStringLiteral(", ") + *detail;
    if (value)
        name += QStringLiteral(", ") + *value;
    setAccessibleName(name);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

} // namespace orlentis
