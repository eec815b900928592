#include "OrlentisDesign/WindowFit.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace orlentis::WindowFit {

QSize sizeWithin(QSize preferred, QSize available, QSize minimum)
{
    const QSize room = (available - kFrameAllowance).expandedTo(QSize(1, 1));
    return preferred.boundedTo(room).expandedTo(minimum);
}

void resizeWithinScreen(QWidget& window, QSize preferred)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(preferred);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = sizeWithin(preferred, area.size(), window.minimumSize());
    window.resize(size);
    if (size == preferred)
        return; // the window manager places it as it places any window
    // Centred, so the frame that the allowance left room for stays on the screen.
    window.move(area.left() + std::max(0, (area.width() - size.width()) / 2),
                area.top() + std::max(0, (area.height() - size.height() - kFrameAllowance.height()) / 2));
}

} // namespace orlentis::WindowFit
