#pragma once

#include "OrlentisDesign/SettingsRowLabel.h"

#include <QWidget>

namespace orlentis {

class ToggleSwitch;

// A settings row with a switch at the trailing edge; the label takes the rest of the width. The
// state belongs to the caller: setOn() shows it, toggled() reports a click on the switch.
class SettingsToggleRow : public QWidget {
    Q_OBJECT
public:
    SettingsToggleRow(const QString& title, std::optional<QString> detail, std::optional<QString> symbol,
                      const QColor& tint, bool isOn, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const;
    ToggleSwitch* toggle() const { return m_switch; }
    SettingsRowLabel* label() const { return m_label; }

Q_SIGNALS:
    void toggled(bool on);

private:
    SettingsRowLabel* m_label;
    ToggleSwitch* m_switch;
};

} // namespace orlentis
