#include "Orlentis/AutoStartController.h"

namespace orlentis {

AutoStartController::AutoStartController(QObject* parent)
    : QObject(parent)
{
}

void AutoStartController::scenePhaseChanged(ScenePhase phase, TimePoint now)
{
    switch (phase) {
    case ScenePhase::background:
        setActive(false);
        if (!m_backgroundAt)
            m_backgroundAt = now; // the first background time since activation counts
        return;
    case ScenePhase::inactive:
        setActive(false);
        return;
    case ScenePhase::active:
        if (m_isActive)
            return;
        setActive(true);
        if (!m_hasActivated || (m_backgroundAt && now >= *m_backgroundAt && now - *m_backgroundAt >= kBackgroundInterval))
            setRequestID(QUuid::createUuid());
        m_hasActivated = true;
        m_backgroundAt.reset();
        return;
    }
}

bool AutoStartController::consumeRequest(const QUuid& requestID)
{
    if (!m_isActive || !m_requestID || *m_requestID != requestID)
        return false;
    setRequestID(std::nullopt);
    return true;
}

void AutoStartController::setRequestID(const std::optional<QUuid>& requestID)
{
    if (requestID == m_requestID)
        return;
    m_requestID = requestID;
    Q_EMIT requestIDChanged();
}

void AutoStartController::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    Q_EMIT isActiveChanged();
}

} // namespace orlentis
