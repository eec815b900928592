#include "Orlentis/ScenePhaseTracker.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace orlentis {

ScenePhaseTracker::ScenePhaseTracker(QObject* parent)
    : QObject(parent)
{
}

ScenePhase ScenePhaseTracker::currentPhase()
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        return ScenePhase::active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !widget->isMinimized() && !(widget->windowType() == Qt::ToolTip))
            return ScenePhase::inactive;
    }
    return ScenePhase::background;
}

void ScenePhaseTracker::start()
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ScenePhaseTracker::scheduleUpdate);
    qApp->installEventFilter(this);
    scheduleUpdate();
}

bool ScenePhaseTracker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
            scheduleUpdate();
        break;
    default:
        break;
    }
    return false;
}

void ScenePhaseTracker::scheduleUpdate()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &ScenePhaseTracker::update);
}

void ScenePhaseTracker::update()
{
    m_scheduled = false;
    const ScenePhase phase = currentPhase();
    if (m_reported && phase == m_phase)
        return;
    m_reported = true;
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
}

} // namespace orlentis
