#pragma once

#include <QLayout>
#include <QWidget>

namespace orlentis {

// Takes a widget out of its view at once (hidden, out of the widget tree, so layouts and lookups
// see only what replaced it) and frees it from the event loop: a rebuild may run inside one of the
// old widget's own handlers or signals, whose code must not go on over freed memory.
inline void retireWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// Empties a layout, retiring the widgets it held.
inline void retireLayoutItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        retireWidget(item->widget());
        delete item;
    }
}

} // namespace orlentis
