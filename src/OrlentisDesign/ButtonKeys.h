#pragma once

class QAbstractButton;

namespace orlentis {

// Return and Enter on a focused button press it, as Space does, wherever it stands: Qt's buttons
// take Return only inside a dialog (and a tool button, a row or a chip never), so on a page Return
// did nothing. Inside the keys of a dialog, sheet or editor page (`DialogKeys`) a choice (a check
// box, a radio button, a switch, a segment) leaves Return to the primary, so a person who ticked a
// box and pressed Return saves; outside, every button takes it. Main thread only.
namespace ButtonKeys {

// Whether Return on the focused `button` is its own press rather than the primary's.
bool takesReturn(const QAbstractButton& button, bool insideDialogKeys);
// Presses `button` as Space does: a menu button opens its menu, a row or chip is chosen. Nothing
// while it is off, or off but kept focused.
void press(QAbstractButton& button);
// Starts the application's watch of Return on buttons outside any dialog keys; once per process,
// later calls do nothing. The design style starts it.
void watch();

} // namespace ButtonKeys

} // namespace orlentis
