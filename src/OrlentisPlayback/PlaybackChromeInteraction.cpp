#include "OrlentisPlayback/PlaybackChromeInteraction.h"

#include <QApplication>
#include <QEvent>

namespace orlentis {

PlaybackChromeInteraction::PlaybackChromeInteraction(QWidget* view, bool presented, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_presented(presented)
{
    m_hide.setSingleShot(true);
    m_hide.setTimerType(Qt::PreciseTimer);
    m_hide.setInterval(kHideMilliseconds);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        if (m_presented) {
            m_presented = false;
            Q_EMIT presentedChanged(false);
        }
    });
    view->setMouseTracking(true);
    view->setAttribute(Qt::WA_Hover);
    qApp->installEventFilter(this);
    if (view->isVisible() && m_presented)
        restartHideTimer();
}

PlaybackChromeInteraction::~PlaybackChromeInteraction()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void PlaybackChromeInteraction::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    if (presented)
        restartHideTimer();
    else
        m_hide.stop();
    Q_EMIT presentedChanged(presented);
}

void PlaybackChromeInteraction::show()
{
    if (!m_presented) {
        m_presented = true;
        Q_EMIT presentedChanged(true);
    }
    restartHideTimer();
}

void PlaybackChromeInteraction::restartHideTimer()
{
    m_hide.start();
}

bool PlaybackChromeInteraction::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_view)
        return false;
    // Every event of the application passes here, each paint's too: the type decides first.
    switch (event->type()) {
    case QEvent::Show:
        if (watched == m_view && m_presented)
            restartHideTimer();
        return false;
    case QEvent::Hide:
        if (watched == m_view)
            m_hide.stop();
        return false;
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        if (watched == m_view)
            show();
        return false;
    case QEvent::HoverLeave:
        if (watched == m_view)
            restartHideTimer();
        return false;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Counted once, at the widget that receives it, in this view's window only.
    if (widget && widget->window() == m_view->window() && m_view->isVisible())
        show();
    return false;
}

} // namespace orlentis
