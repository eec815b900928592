#pragma once

#include "OrlentisDesign/SettingsRowButton.h"
#include "OrlentisDesign/SettingsRowContent.h"

#include <functional>

namespace orlentis {

// A clickable settings row: row content in the row button look; a click anywhere runs `action`
// once. The role goes to both the label (a destructive row is red) and the button.
class SettingsButtonRow : public SettingsRowButton {
    Q_OBJECT
public:
    SettingsButtonRow(const QString& title, std::optional<QString> detail, std::optional<QString> symbol,
                      const QColor& tint, SettingsRowRole role, std::optional<QString> value,
                      SettingsRowAccessory accessory, std::function<void()> action, QWidget* parent = nullptr);

    SettingsRowContent* content() const { return m_content; }
    SettingsRowRole role() const { return m_role; }

private:
    SettingsRowContent* m_content;
    SettingsRowRole m_role;
    std::function<void()> m_action;
};

} // namespace orlentis
