#pragma once

#include "OrlentisShellSeams/ScenePhase.h"

#include <QObject>

namespace orlentis {

// Derives the scene phase, since the window system reports only whether the application is
// active: active when it is, inactive while some top-level window is visible and not minimized,
// background otherwise. Recomputed on application-state changes and on every show, hide and
// window-state change of a top-level window, coalesced into one report per turn of the event
// loop; a report is sent only when the phase changed (and once for the phase at start).
class ScenePhaseTracker : public QObject {
    Q_OBJECT

public:
    explicit ScenePhaseTracker(QObject* parent = nullptr);

    ScenePhase phase() const { return m_phase; }
    static ScenePhase currentPhase();

    // Reports the phase at start on the next turn of the event loop.
    void start();

Q_SIGNALS:
    void phaseChanged(orlentis::ScenePhase phase);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleUpdate();
    void update();

    ScenePhase m_phase = ScenePhase::background;
    bool m_reported = false;
    bool m_scheduled = false;
};

} // namespace orlentis
