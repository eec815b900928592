#pragma once

namespace orlentis {

// A control that takes the keyboard focus inside a scrolling page is scrolled into view, in every
// scroll area that holds it (innermost first): Qt scrolls only for a Tab that starts inside the
// same scroll area, so the focus coming from the toolbar, a Shift+Tab over the page's first
// control or a page that hands its focus on could land above or below what shows. Focus from a
// click, a window activated again or a closed popup moves nothing: the control is where the person
// left it. The design style starts the watch with the application. Main thread only.
namespace FocusScrolling {

// Starts watching the application's focus; once per process, later calls do nothing.
void watch();

} // namespace FocusScrolling

} // namespace orlentis
