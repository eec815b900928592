#include "OrlentisPlayback/CameraPictureInPictureCoordinator.h"

#include "CameraPlayback/LivePictureInPictureWindow.h"
#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/LiveVideoSurface.h"

#include <QGuiApplication>
#include <QScreen>

namespace orlentis {

namespace {

QString booleanText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

CameraPictureInPictureCoordinator::CameraPictureInPictureCoordinator(QObject* parent)
    : QObject(parent)
{
    m_startTimeout.setSingleShot(true);
    m_startTimeout.setInterval(kStartTimeoutMilliseconds);
    m_startTimeout.setTimerType(Qt::PreciseTimer);
    connect(&m_startTimeout, &QTimer::timeout, this, [this] {
        if (!m_isStarting)
            return;
        m_logger.info(QStringLiteral("Picture in Picture start timed out"));
        stopWindow();
        setStarting(false);
    });
}

CameraPictureInPictureCoordinator::~CameraPictureInPictureCoordinator()
{
    m_startTimeout.stop();
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_logger.info(QStringLiteral("Picture in Picture coordinator deinit"));
}

bool CameraPictureInPictureCoordinator::isSupported()
{
    return QGuiApplication::primaryScreen() != nullptr;
}

void CameraPictureInPictureCoordinator::attach(LiveVideoSurface* surface, LivePlaybackViewModel& playback,
                                               const CameraOrientation& orientation)
{
    if (!isSupported()) {
        m_logger.info(QStringLiteral("Picture in Picture is not supported on this device"));
        return;
    }
    if (surface == nullptr || (surface == m_surface && m_playback == &playback))
        return;
    if (m_window)
        stopWindow();
    m_surface = surface;
    m_playback = &playback;
    m_orientation = orientation;
    m_logger.info(QStringLiteral("Picture in Picture controller attached possible=") + booleanText(true)
                  + QStringLiteral(" display=") + surface->displayView().diagnostics());
}

void CameraPictureInPictureCoordinator::detach(LiveVideoSurface* surface)
{
    if (!m_surface || surface != m_surface)
        return;
    m_logger.info(QStringLiteral("Picture in Picture controller detached active=") + booleanText(m_isActive));
    stopWindow();
    m_surface = nullptr;
    m_playback = nullptr;
    m_startTimeout.stop();
    if (m_isActive || m_isStarting) {
        QPointer<CameraPictureInPictureCoordinator> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (!self)
                    return;
                self->setStarting(false);
                self->setActive(false);
            },
            Qt::QueuedConnection);
    }
}

void CameraPictureInPictureCoordinator::toggle()
{
    if (m_window)
        stopForPlaybackDismissal();
    else
        start();
}

void CameraPictureInPictureCoordinator::start()
{
    if (!m_surface || !m_playback || m_window)
        return;
    auto* window = new LivePictureInPictureWindow(*m_playback, m_orientation, m_surface);
    window->setWindowTitle(m_surface->window() ? m_surface->window()->windowTitle() : QString());
    m_window = window;
    connect(window, &QObject::destroyed, this, [this] { didStop(); });
    QPointer<CameraPictureInPictureCoordinator> self(this);
    window->surface().displayView().mediaRenderer()->videoSink().latestFrame()->setFirstPainted([self, window] {
        if (self && self->m_window == window)
            self->didStart();
    });
    // The lower right corner of the screen the playback is on.
    QScreen* screen = m_surface->screen() ? m_surface->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        window->move(area.right() - window->width() - 24, area.bottom() - window->height() - 24);
    }
    window->show();
    if (!window->windowHandle()) {
        m_logger.error(QStringLiteral("Picture in Picture failed to start: the window could not be shown"));
        m_window = nullptr;
        disconnect(window, nullptr, this, nullptr);
        window->deleteLater();
        setStarting(false);
        setActive(false);
        return;
    }
    willStart();
}

void CameraPictureInPictureCoordinator::willStart()
{
    setStarting(true);
    if (!m_automaticStartEnabled) {
        stopWindow();
        return;
    }
    m_startTimeout.start();
    m_logger.info(QStringLiteral("Picture in Picture will start"));
}

void CameraPictureInPictureCoordinator::didStart()
{
    m_startTimeout.stop();
    if (!m_automaticStartEnabled) {
        stopWindow();
        return;
    }
    setStarting(false);
    setActive(true);
    m_logger.info(QStringLiteral("Picture in Picture did start"));
}

void CameraPictureInPictureCoordinator::didStop()
{
    m_window = nullptr;
    m_startTimeout.stop();
    setStarting(false);
    m_logger.info(QStringLiteral("Picture in Picture will stop"));
    setActive(false);
    m_logger.info(QStringLiteral("Picture in Picture did stop"));
}

void CameraPictureInPictureCoordinator::stopWindow()
{
    // The window gives the picture back to the view's surface as it goes.
    if (m_window)
        m_window->close();
}

void CameraPictureInPictureCoordinator::stopForPlaybackDismissal()
{
    m_startTimeout.stop();
    if (!m_surface)
        return;
    if (m_window && (m_isActive || m_isStarting)) {
        m_logger.info(QStringLiteral("Stopping Picture in Picture for playback dismissal"));
        stopWindow();
    }
}

void CameraPictureInPictureCoordinator::refreshPlaybackState(const QString& reason)
{
    if (!m_surface)
        return;
    if (m_window)
        m_window->update();
    m_logger.debug(QStringLiteral("Picture in Picture playback state invalidated reason=") + reason
                   + QStringLiteral(" possible=") + booleanText(true) + QStringLiteral(" active=") + booleanText(m_isActive)
                   + QStringLiteral(" display=") + m_surface->displayView().diagnostics());
}

void CameraPictureInPictureCoordinator::setOrientation(const CameraOrientation& orientation)
{
    m_orientation = orientation;
    if (m_window)
        m_window->surface().update(orientation, true);
}

void CameraPictureInPictureCoordinator::setAutomaticStartEnabled(bool enabled)
{
    if (enabled == m_automaticStartEnabled)
        return;
    m_automaticStartEnabled = enabled;
    Q_EMIT changed();
}

void CameraPictureInPictureCoordinator::setStarting(bool starting)
{
    if (starting == m_isStarting)
        return;
    m_isStarting = starting;
    Q_EMIT changed();
}

void CameraPictureInPictureCoordinator::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    Q_EMIT changed();
}

} // namespace orlentis
