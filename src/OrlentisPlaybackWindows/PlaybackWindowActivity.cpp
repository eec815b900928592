#include "OrlentisPlaybackWindows/PlaybackWindowActivity.h"

#include <QApplication>
#include <QKeyEvent>

namespace orlentis {

PlaybackWindowActivity::PlaybackWindowActivity(QWidget* widget, std::function<void()> onActivity)
    : QObject(widget)
    , m_widget(widget)
    , m_onActivity(std::move(onActivity))
{
    // Mouse moves without a pressed button reach a widget only with tracking on.
    widget->window()->setMouseTracking(true);
    qApp->installEventFilter(this);
}

PlaybackWindowActivity::~PlaybackWindowActivity()
{
    qApp->removeEventFilter(this);
}

bool PlaybackWindowActivity::eventFilter(QObject* watched, QEvent* event)
{
    bool counts = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        counts = true;
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        counts = key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta
              && key != Qt::Key_AltGr && key != Qt::Key_CapsLock;
        break;
    }
    default:
        break;
    }
    if (!counts || !m_widget || !m_onActivity)
        return false;
    // Widgets get the event; the window itself as a QWindow too. Count the widget delivery once.
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && target->window() == m_widget->window())
        m_onActivity();
    return false;
}

} // namespace orlentis
