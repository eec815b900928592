#pragma once

#include "OrlentisDesign/ArrangedWidget.h"

#include <QList>

namespace orlentis {

// Buttons side by side, 12 apart, or one under the other (leading, 12 apart) when their ideal
// widths do not fit across.
class SettingsButtonGroup : public ArrangedWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;

    explicit SettingsButtonGroup(QWidget* parent = nullptr);

    void addButton(QWidget* button);
    QList<QWidget*> buttons() const { return m_buttons; }
    bool isAcross(int width) const;

    int idealWidth() const override;

protected:
    int arrange(int width, bool apply) const override;
    int minimumWidth() const override;

private:
    QList<QWidget*> m_buttons;
};

} // namespace orlentis
