#pragma once

namespace orlentis {

// Whether the person's last press anywhere in the application was a key rather than a pointer
// button. A window opened from the keyboard (Return on a card) gets its first focus from the window
// system, which says nothing of how it was opened; this tells it whether to show its focus ring, as
// a window opened with a click shows none. The design style starts the watch with the application.
// Main thread only.
namespace KeyboardCues {

// Starts watching the application's key and button presses; once per process, later calls do nothing.
void watch();
// False until the watch has seen a key press, and after every pointer press.
bool lastPressWasKey();

} // namespace KeyboardCues

} // namespace orlentis
