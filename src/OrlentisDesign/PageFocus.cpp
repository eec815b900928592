#include "OrlentisDesign/PageFocus.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace orlentis::PageFocus {

namespace {

// A page builds its rows from the event loop, at most a few turns after it shows.
constexpr int kTurns = 8;

// Shown already: a widget added to a shown page shows a turn later, and only then takes the focus.
bool takesTabFocus(const QWidget* widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
           && !qobject_cast<const QScrollArea*>(widget);
}

bool isField(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    return false;
}

QWidget* rowOf(const QWidget* page, const QString& item)
{
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (takesTabFocus(widget) && widget->property(kItemProperty).toString() == item)
            return widget;
    }
    return nullptr;
}

QWidget* atPlace(const QWidget* page, const Place& place)
{
    if (place.index < 0)
        return nullptr;
    const QList<QWidget*> named = page->findChildren<QWidget*>(place.objectName);
    return place.index < named.size() && takesTabFocus(named.at(place.index)) ? named.at(place.index) : nullptr;
}

void attempt(QPointer<QWidget> page, QPointer<QWidget> focusedBefore, int turnsLeft, const QString& item,
             const Place& place)
{
    if (!page || !page->isVisible())
        return;
    // A person who moved the focus meanwhile keeps it there.
    if (QApplication::focusWidget() != focusedBefore.data())
        return;
    if (!item.isEmpty()) {
        if (QWidget* row = rowOf(page, item)) {
            row->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The row or the place may show a turn or two later: the place once no row has shown, the
    // first control once neither has.
    const bool waits = !item.isEmpty() || place.index >= 0;
    if (item.isEmpty() || turnsLeft == 0) {
        if (QWidget* control = atPlace(page, place)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    QWidget* control = !waits || turnsLeft == 0 ? firstControl(page) : nullptr;
    if (control) {
        control->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (turnsLeft > 0)
        QTimer::singleShot(0, page, [page, focusedBefore, turnsLeft, item, place] {
            attempt(page, focusedBefore, turnsLeft - 1, item, place);
        });
}

} // namespace

bool isWithin(const QWidget* widget)
{
    const QWidget* focused = QApplication::focusWidget();
    return widget && focused && (focused == widget || widget->isAncestorOf(focused));
}

QWidget* firstControl(const QWidget* page)
{
    if (!page)
        return nullptr;
    QWidget* control = nullptr;
    // The focus chain is the window's tab order, from the window on; the page's widgets are those
    // it holds.
    QWidget* window = page->window();
    for (QWidget* widget = window->nextInFocusChain(); widget && widget != window; widget = widget->nextInFocusChain()) {
        if (!page->isAncestorOf(widget) || !takesTabFocus(widget))
            continue;
        if (isField(widget))
            return widget;
        if (!control)
            control = widget;
    }
    return control;
}

QWidget* nextControl(const QWidget* after, const QWidget* page)
{
    if (!after || !page)
        return nullptr;
    for (QWidget* widget = after->nextInFocusChain(); widget && widget != after; widget = widget->nextInFocusChain()) {
        if (widget == page->window())
            return nullptr;
        if (page->isAncestorOf(widget) && !after->isAncestorOf(widget) && takesTabFocus(widget))
            return widget;
    }
    return nullptr;
}

bool hold(QWidget* holder, const QWidget* leaving)
{
    if (!holder || !isWithin(leaving))
        return false;
    holder->setFocus(Qt::OtherFocusReason);
    return true;
}

void enter(QWidget* page)
{
    enter(page, QString());
}

void enter(QWidget* page, const QString& item)
{
    enter(page, item, Place{});
}

void enter(QWidget* page, const QString& item, const Place& place)
{
    if (!page)
        return;
    attempt(page, QApplication::focusWidget(), kTurns, item, place);
}

Place placeOfFocus(const QWidget& page)
{
    QWidget* focus = page.window()->focusWidget();
    if (!focus || !page.isAncestorOf(focus) || focus->objectName().isEmpty())
        return {};
    const int index = int(page.findChildren<QWidget*>(focus->objectName()).indexOf(focus));
    return index < 0 ? Place{} : Place{focus->objectName(), index};
}

namespace {

// The list's widgets named `name`, in the list's order, each item's own widget first.
QList<QWidget*> namedInList(const QLayout& list, const QString& name)
{
    QList<QWidget*> found;
    for (int i = 0; i < list.count(); ++i) {
        QWidget* item = list.itemAt(i) ? list.itemAt(i)->widget() : nullptr;
        if (!item)
            continue;
        if (item->objectName() == name)
            found.append(item);
        found.append(item->findChildren<QWidget*>(name));
    }
    return found;
}

} // namespace

Place placeOfFocus(const QLayout& list)
{
    const QWidget* host = list.parentWidget();
    QWidget* focus = host ? host->window()->focusWidget() : nullptr;
    if (!focus || !host->isAncestorOf(focus) || focus->objectName().isEmpty())
        return {};
    const int index = int(namedInList(list, focus->objectName()).indexOf(focus));
    return index < 0 ? Place{} : Place{focus->objectName(), index};
}

bool restore(const Place& place, const QLayout& list)
{
    if (place.index < 0)
        return false;
    const QList<QWidget*> named = namedInList(list, place.objectName);
    if (place.index >= named.size())
        return false;
    QWidget* target = named.at(place.index);
    // A widget just added to a shown list is shown only on the next event-loop pass. A window
    // activated before then skips a focus widget that is not shown and gives the focus to its
    // first tab stop (the toolbar), so the new row is shown now, as the layout would show it.
    const QWidget* host = list.parentWidget();
    if (host && host->isVisible()) {
        QList<QWidget*> unshown;
        for (QWidget* widget = target; widget && widget != host; widget = widget->parentWidget())
            if (widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                unshown.prepend(widget);
        for (QWidget* widget : unshown)
            widget->show();
    }
    target->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace orlentis::PageFocus
