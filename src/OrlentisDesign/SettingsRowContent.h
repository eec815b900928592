#pragma once

#include "OrlentisDesign/ArrangedWidget.h"
#include "OrlentisDesign/SettingsRowAccessory.h"
#include "OrlentisDesign/SettingsRowLabel.h"

#include <optional>

namespace orlentis {

class ElidedLabel;
class SymbolView;

// The content of a settings row: the label, a value on one line (shortened in the middle), the
// caller's trailing widget and the accessory glyph, 12 apart. When space is short the label is
// sized first and the value gets what is left. At accessibility text sizes a value moves under
// the label, 6 apart.
class SettingsRowContent : public ArrangedWidget {
    Q_OBJECT
public:
    SettingsRowContent(const QString& title, std::optional<QString> detail, std::optional<QString> symbol,
                       const QColor& tint, SettingsRowRole role, std::optional<QString> value,
                       SettingsRowAccessory accessory, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    SettingsRowLabel* label() const { return m_label; }
    ElidedLabel* valueLabel() const { return m_value; }
    QWidget* trailing() const { return m_trailing; }
    SymbolView* accessoryView() const { return m_accessory; }
    bool isStacked() const;

    int idealWidth() const override;

protected:
    int arrange(int width, bool apply) const override;
    int minimumWidth() const override;

private:
    SettingsRowLabel* m_label = nullptr;
    ElidedLabel* m_value = nullptr;
    QWidget* m_trailing = nullptr;
    SymbolView* m_accessory = nullptr;
};

} // namespace orlentis
