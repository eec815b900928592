#include "OrlentisDesign/DesignStyle.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ClusterBackspace.h"
#include "OrlentisDesign/PickerWheelFilter.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QStyleFactory>

namespace orlentis {

DesignStyle::DesignStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QIcon DesignStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // Gray reads on light and dark alike, as the clear button of a search field does elsewhere.
    if (standardIcon == SP_LineEditClearButton)
        return SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), Appearance::shared().systemGray());
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void DesignStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    PickerWheelFilter::guard(*widget);
    ClusterBackspace::guard(*widget);
}

void DesignStyle::unpolish(QWidget* widget)
{
    PickerWheelFilter::unguard(*widget);
    ClusterBackspace::unguard(*widget);
    QProxyStyle::unpolish(widget);
}

} // namespace orlentis
