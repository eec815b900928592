#pragma once

#include <QSize>

class QWidget;

namespace orlentis {

// Where a new top-level window opens: at its preferred size when the screen has room, else at the
// largest size that fits the screen's available area together with the window manager's frame
// (large type on a small screen), never below the window's minimum size; a window made smaller is
// centred in that area.
// Main thread only; call before the window is first shown.
namespace WindowFit {

// The room a window manager's frame takes around the content, until the window's own is known.
inline constexpr QSize kFrameAllowance{16, 48};

QSize sizeWithin(QSize preferred, QSize available, QSize minimum);
void resizeWithinScreen(QWidget& window, QSize preferred);

} // namespace WindowFit

} // namespace orlentis
