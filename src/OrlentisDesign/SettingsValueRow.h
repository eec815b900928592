#pragma once

#include "OrlentisDesign/ArrangedWidget.h"
#include "OrlentisDesign/SettingsRowLabel.h"

namespace orlentis {

class DesignLabel;

// A read-only row that shows a value: beside the label, its lines aligned to the trailing edge,
// or under it (6 apart, leading) at accessibility text sizes. The value wraps and can be selected
// and copied. The row reads to accessibility as one element of title, detail and value.
class SettingsValueRow : public ArrangedWidget {
    Q_OBJECT
public:
    SettingsValueRow(const QString& title, std::optional<QString> detail, const QString& value,
                     std::optional<QString> symbol, const QColor& tint, QWidget* parent = nullptr);

    SettingsRowLabel* label() const { return m_label; }
    DesignLabel* valueLabel() const { return m_value; }
    bool isStacked() const;

    int idealWidth() const override;

protected:
    int arrange(int width, bool apply) const override;
    int minimumWidth() const override;

private:
    SettingsRowLabel* m_label;
    DesignLabel* m_value;
};

} // namespace orlentis
