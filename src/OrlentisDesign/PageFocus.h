#pragma once

#include <QString>

class QLayout;
class QWidget;

namespace orlentis {

// Keyboard focus across a change of page. A page that goes while it holds the focus hands it to
// whatever the window offers next (often the toolbar, where the next Space switches workspace);
// its owner holds the focus meanwhile and gives it to the new page's first field or control.
// Main thread only.
namespace PageFocus {

// Whether keyboard focus is on `widget` or inside it.
bool isWithin(const QWidget* widget);
// The page's first field that takes typing, else its first control, in tab order; none when it
// shows neither. A scroll area is no control: the page scrolls for the control it shows.
QWidget* firstControl(const QWidget* page);
// The control after `after` in tab order that is inside `page` (and not inside `after`); none
// when `after` is the page's last. For a control that goes away while it holds the focus: Qt
// would hand the focus on along the whole window, past the page's end to the toolbar.
QWidget* nextControl(const QWidget* after, const QWidget* page);
// Moves the focus to `holder` when it is inside `leaving` (or on it); true when it did.
bool hold(QWidget* holder, const QWidget* leaving);
// Gives the page's first field or control the focus once the page shows one (its rows may be
// built a turn or two later). Focus that moved elsewhere meanwhile stays where it went.
void enter(QWidget* page);
// The property a list's row sets to the identifier of what it shows (a saved action, a rule), so
// that the focus can come back to it after an editor closes.
inline constexpr const char* kItemProperty = "orlentisPageFocusItem";
// As enter(), but the row showing `item` takes the focus once it shows (what an editor came from
// or made); the page's first field or control when no such row shows within a few turns.
void enter(QWidget* page, const QString& item);

// Where a control stands in a list that is built again (its object name and its order among the
// list's widgets of that name), so that the same control of the new list takes the focus.
struct Place {
    QString objectName;
    int index = -1;
};
// The place of the focus widget among the widgets of `page` (a page that is built again the same
// way); none when the focus is not on the page or on a control without a name.
Place placeOfFocus(const QWidget& page);
// As enter(page, item), and where no row shows `item`, the control at `place` of the new page
// (what the person pressed to leave it, such as a template), before the first control.
void enter(QWidget* page, const QString& item, const Place& place);
// The place of the window's focus widget among `list`'s widgets; none when it is not in the list.
// The window's own focus widget counts, so a list under an open alert is found too.
Place placeOfFocus(const QLayout& list);
// Gives the focus (or, in an inactive window, the window's focus widget) to the control at
// `place` in `list`; false when there is none.
bool restore(const Place& place, const QLayout& list);

} // namespace PageFocus

} // namespace orlentis
