#include "OrlentisDesign/DesignStyle.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ButtonKeys.h"
#include "OrlentisDesign/ClusterBackspace.h"
#include "OrlentisDesign/ComboBoxAccessible.h"
#include "OrlentisDesign/FocusKeeping.h"
#include "OrlentisDesign/FocusScrolling.h"
#include "OrlentisDesign/KeyboardCues.h"
#include "OrlentisDesign/PickerWheelFilter.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QComboBox>
#include <QStyleFactory>
#include <QStyleOption>

namespace orlentis {

DesignStyle::DesignStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    KeyboardCues::watch();
    ButtonKeys::watch();
    FocusScrolling::watch();
}

QIcon DesignStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // Gray reads on light and dark alike, as the clear button of a search field does elsewhere.
    if (standardIcon == SP_LineEditClearButton)
        return SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), Appearance::shared().systemGray());
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

namespace {

// The option of a control kept enabled for its focus, drawn as an off one, its focus ring kept.
template <typename Option>
Option drawnOff(const Option& option)
{
    Option off = option;
    off.state &= ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken);
    off.palette.setCurrentColorGroup(QPalette::Disabled);
    return off;
}

} // namespace

void DesignStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    if (isOffKeepingFocus(widget)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            const QStyleOptionButton off = drawnOff(*button);
            QProxyStyle::drawControl(element, &off, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void DesignStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    if (isOffKeepingFocus(widget)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            const QStyleOptionToolButton off = drawnOff(*button);
            QProxyStyle::drawComplexControl(control, &off, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void DesignStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    PickerWheelFilter::guard(*widget);
    ClusterBackspace::guard(*widget);
    if (auto* box = qobject_cast<QComboBox*>(widget))
        ComboBoxAccessible::adopt(*box);
}

void DesignStyle::unpolish(QWidget* widget)
{
    PickerWheelFilter::unguard(*widget);
    ClusterBackspace::unguard(*widget);
    QProxyStyle::unpolish(widget);
}

} // namespace orlentis
