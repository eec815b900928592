#pragma once

class QWidget;

namespace orlentis {

// A control that turns off while it holds the keyboard focus keeps the focus. Qt would hand it to
// the window's next control, where the person's next Space does something else (a Space meant for
// the snapshot button starting a recording). So the control stays enabled but takes no press, and
// the design style draws it as off, until it is on again; once the focus leaves it, it is off for
// real. A control without the focus is simply switched. Main thread only.
void setEnabledKeepingFocus(QWidget& control, bool enabled);
// Whether `control` is off but kept enabled for the focus it holds: its handler does nothing then
// (assistive technology can still press it).
bool isOffKeepingFocus(const QWidget* control);

} // namespace orlentis
