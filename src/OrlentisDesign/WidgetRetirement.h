#pragma once

#include <QBoxLayout>
#include <QLayout>
#include <QList>
#include <QWidget>

#include <concepts>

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

// Retires the widgets of `widgets` (a map by key) whose keys `kept` does not contain; `takeOut`
// first takes each out of where it is shown.
template <typename Map, typename Keys, std::invocable<QWidget*> TakeOut>
void retireWidgetsNotIn(Map& widgets, const Keys& kept, TakeOut&& takeOut)
{
    for (auto it = widgets.begin(); it != widgets.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        takeOut(it.value());
        retireWidget(it.value());
        it = widgets.erase(it);
    }
}

// The same for widgets shown in `layout`.
template <typename Map, typename Keys>
void retireWidgetsNotIn(Map& widgets, const Keys& kept, QLayout* layout)
{
    retireWidgetsNotIn(widgets, kept, [layout](QWidget* widget) { layout->removeWidget(widget); });
}

// Shows `rows` in `layout` in this order, moving the ones it holds; rows left out are the caller's.
inline void placeRows(QBoxLayout* layout, const QList<QWidget*>& rows)
{
    for (int i = 0; i < int(rows.size()); ++i) {
        if (layout->indexOf(rows[i]) != i) {
            layout->removeWidget(rows[i]);
            layout->insertWidget(i, rows[i]);
        }
        // Shown at once, not from the event loop: a row appearing a turn late lets the page
        // shrink for a moment and the scroll position drop with it.
        rows[i]->show();
    }
}

} // namespace orlentis
