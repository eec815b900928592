#include "OrlentisDesign/SettingsButtonGroup.h"

namespace orlentis {

SettingsButtonGroup::SettingsButtonGroup(QWidget* parent)
    : ArrangedWidget(parent)
{
    setObjectName(QStringLiteral("settingsButtonGroup"));
}

void SettingsButtonGroup::addButton(QWidget* button)
{
    button->setParent(this);
    button->show();
    m_buttons << button;
    rearrange();
}

int SettingsButtonGroup::idealWidth() const
{
    int width = 0;
    for (QWidget* b : m_buttons)
        width += preferredSize(b).width();
    return width + kSpacing * std::max<int>(0, int(m_buttons.size()) - 1);
}

int SettingsButtonGroup::minimumWidth() const
{
    int widest = 0;
    for (QWidget* b : m_buttons)
        widest = std::max(widest, preferredSize(b).width());
    return widest;
}

bool SettingsButtonGroup::isAcross(int width) const
{
    return idealWidth() <= width;
}

int SettingsButtonGroup::arrange(int width, bool apply) const
{
    if (isAcross(width)) {
        int rowH = 0;
        for (QWidget* b : m_buttons)
            rowH = std::max(rowH, preferredSize(b).height());
        int x = 0;
        for (QWidget* b : m_buttons) {
            const QSize s = preferredSize(b);
            if (apply)
                b->setGeometry(x, (rowH - s.height()) / 2, s.width(), s.height());
            x += s.width() + kSpacing;
        }
        return rowH;
    }
    int y = 0;
    for (QWidget* b : m_buttons) {
        const QSize s = preferredSize(b);
        if (apply)
            b->setGeometry(0, y, std::min(s.width(), width), s.height());
        y += s.height() + kSpacing;
    }
    return m_buttons.isEmpty() ? 0 : y - kSpacing;
}

} // namespace orlentis
