#include "Orlentis/OrlentisApplicationDelegate.h"

#include "Orlentis/ShellServices.h"

#include <qcoro/qcorotimer.h>

#include <QTimer>

namespace orlentis {

OrlentisApplicationDelegate::OrlentisApplicationDelegate(PlaybackSessions& playback, Sleep sleep, QObject* parent)
    : QObject(parent)
    , m_playback(playback)
    , m_sleep(std::move(sleep))
{
    if (!m_sleep) {
        m_sleep = [](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            QTimer timer;
            timer.setTimerType(Qt::PreciseTimer);
            timer.setSingleShot(true);
            timer.start(duration);
            co_await timer;
        };
    }
}

OrlentisApplicationDelegate::~OrlentisApplicationDelegate()
{
    *m_alive = false;
}

void OrlentisApplicationDelegate::requestTermination()
{
    if (m_isTerminating)
        return;
    m_isTerminating = true;
    m_awaitingReply = true;
    Q_EMIT terminationStarted();
    if (stopServices)
        stopServices();
    stopPlayback();
    watchdog();
}

void OrlentisApplicationDelegate::requestQuit()
{
    if (m_isTerminating)
        return;
    if (shouldTerminate && !shouldTerminate())
        return;
    requestTermination();
}

bool OrlentisApplicationDelegate::handleReopen()
{
    if (m_isTerminating)
        return false;
    return !(showLibraryWindow && showLibraryWindow());
}

// Both tasks can outlive the delegate (an application torn down before its watchdog ran out).
QCoro::Task<void> OrlentisApplicationDelegate::stopPlayback()
{
    auto alive = m_alive;
    co_await m_playback.stopAll();
    if (*alive)
        finish(false);
}

QCoro::Task<void> OrlentisApplicationDelegate::watchdog()
{
    auto alive = m_alive;
    co_await m_sleep(kTerminationBound);
    if (*alive)
        finish(true);
}

void OrlentisApplicationDelegate::finish(bool byWatchdog)
{
    if (!m_awaitingReply)
        return;
    m_awaitingReply = false;
    Q_EMIT terminationAllowed(byWatchdog);
}

} // namespace orlentis
