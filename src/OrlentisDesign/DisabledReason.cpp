#include "OrlentisDesign/DisabledReason.h"

#include <QWidget>

namespace orlentis {

void setEnabledSayingWhy(QWidget& control, bool enabled, const std::optional<QString>& reason)
{
    control.setEnabled(enabled);
    const QString why = enabled ? QString() : reason.value_or(QString());
    // Set only on a change: a tooltip set again while shown flickers.
    if (control.toolTip() != why)
        control.setToolTip(why);
    if (control.accessibleDescription() != why)
        control.setAccessibleDescription(why);
}

} // namespace orlentis
