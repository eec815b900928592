#pragma once

#include "CameraPlayback/LivePictureInPictureWindow.h"
#include "Models/CameraOrientation.h"
#include "NimbraCore/NimbraLogger.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace orlentis {

class LivePlaybackViewModel;
class LiveVideoSurface;

// Picture in picture for one playback view: a frameless window above all others that takes the
// view's picture while it is open and gives it back when it closes. Nothing on the desktop asks
// for it, so the owner starts it on the user's request. It starts when the window is shown and
// has started once that window painted its first picture; a start that paints nothing within
// 2 seconds is abandoned. A start while the owner does not allow it is stopped at once. Main
// thread only.
class CameraPictureInPictureCoordinator : public QObject {
    Q_OBJECT

public:
    static constexpr int kStartTimeoutMilliseconds = 2000;

    explicit CameraPictureInPictureCoordinator(QObject* parent = nullptr);
    ~CameraPictureInPictureCoordinator() override;

    // The surface that shows the picture, with the playback it belongs to.
    void attach(LiveVideoSurface* surface, LivePlaybackViewModel& playback, const CameraOrientation& orientation);
    void detach(LiveVideoSurface* surface);
    bool isAttached() const { return m_surface != nullptr; }

    // The user's request: opens the window, or closes it while one is open or opening.
    void toggle();
    void start();
    void stopForPlaybackDismissal();
    void refreshPlaybackState(const QString& reason);
    void setOrientation(const CameraOrientation& orientation);

    bool automaticStartEnabled() const { return m_automaticStartEnabled; }
    void setAutomaticStartEnabled(bool enabled);
    bool isActive() const { return m_isActive; }
    bool isStarting() const { return m_isStarting; }
    LivePictureInPictureWindow* window() const { return m_window; }

    static bool isSupported();

Q_SIGNALS:
    // isActive, isStarting or whether a start is allowed changed.
    void changed();

private:
    void willStart();
    void didStart();
    void didStop();
    void stopWindow();
    void setStarting(bool starting);
    void setActive(bool active);

    nimbra::NimbraLogger m_logger{QStringLiteral("PictureInPicture")};
    QPointer<LiveVideoSurface> m_surface;
    QPointer<LivePlaybackViewModel> m_playback;
    CameraOrientation m_orientation;
    QPointer<LivePictureInPictureWindow> m_window;
    bool m_isActive = false;
    bool m_isStarting = false;
    bool m_automaticStartEnabled = true;
    QTimer m_startTimeout;
};

} // namespace orlentis
