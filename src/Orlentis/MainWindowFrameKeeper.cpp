#include "Orlentis/MainWindowFrameKeeper.h"

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/NimbraLogger.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace orlentis {

MainWindowFrameKeeper::MainWindowFrameKeeper(std::shared_ptr<OfflineDefaultsStore> store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    m_saveSoon.setSingleShot(true);
    m_saveSoon.setInterval(kSaveDelay);
    connect(&m_saveSoon, &QTimer::timeout, this, &MainWindowFrameKeeper::save);
}

void MainWindowFrameKeeper::keep(QWidget& window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = &window;
    m_saved = m_store->valueSynchronously(MainWindowFrame::storageKey());
    if (m_saved) {
        QList<QRect> screens;
        if (QScreen* primary = QGuiApplication::primaryScreen())
            screens.append(primary->availableGeometry());
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen != QGuiApplication::primaryScreen())
                screens.append(screen->availableGeometry());
        }
        const MainWindowFrame placed = m_saved->fitted(screens);
        window.setGeometry(placed.geometry);
        if (placed.maximized)
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
    m_normal = m_saved ? window.geometry() : QRect();
    window.installEventFilter(this);
}

std::optional<MainWindowFrame> MainWindowFrameKeeper::current() const
{
    if (!m_window || m_window->isMinimized())
        return m_saved;
    const Qt::WindowStates state = m_window->windowState();
    const bool normal = !(state & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const QRect area = normal ? m_window->geometry() : m_normal.isValid() ? m_normal : m_window->normalGeometry();
    if (!area.isValid())
        return m_saved;
    return MainWindowFrame{area, bool(state & Qt::WindowMaximized)};
}

void MainWindowFrameKeeper::save()
{
    m_saveSoon.stop();
    if (m_window && m_window->isVisible()
        && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        m_normal = m_window->geometry();
    const auto frame = current();
    if (!frame || frame == m_saved)
        return;
    m_saved = frame;
    if (auto saved = m_store->setSynchronously(frame, MainWindowFrame::storageKey()); !saved) {
        nimbra::NimbraLogger(QStringLiteral("Scenes"))
            .log(nimbra::NimbraLogger::Level::error,
                 QStringLiteral("Could not save the main window's frame: ") + AppLog::describe(saved.error()),
                 QStringLiteral(__FILE__), QStringLiteral("save"), __LINE__, saved.error().errorInfo());
    }
}

bool MainWindowFrameKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        if (m_window->isVisible())
            m_saveSoon.start();
        break;
    case QEvent::Hide:
    case QEvent::Close:
        // Spontaneous hides are the window manager minimizing it; the frame stays as it was.
        if (!event->spontaneous())
            save();
        break;
    default:
        break;
    }
    return false;
}

} // namespace orlentis
