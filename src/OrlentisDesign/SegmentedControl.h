#pragma once

class QButtonGroup;
class QString;
class QWidget;

namespace orlentis {

// A row of adjoining checkable buttons of which one is chosen (sign-in kind, region, transport,
// workspace). Assistive technology reads it as a set of radio buttons: each segment a radio
// button named by its text and checked while chosen, the row a group named by its label. Arrows
// move between the segments as between radio buttons (Qt's button group: from the chosen one,
// the next is chosen). Return never chooses a segment inside dialog keys: it goes to the form's
// primary, as on a check box. Main thread only.
namespace SegmentedControl {

// Makes `segments` (its buttons, already added) and `row` (the widget that holds them) one
// segmented control named `label`.
void install(QButtonGroup& segments, QWidget& row, const QString& label);
// Whether `widget` is a segment of such a control.
bool isSegment(const QWidget& widget);

} // namespace SegmentedControl

} // namespace orlentis
