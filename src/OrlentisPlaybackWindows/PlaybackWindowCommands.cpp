#include "OrlentisPlaybackWindows/PlaybackWindowCommands.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace orlentis {

PlaybackWindowCommands::PlaybackWindowCommands(QMainWindow& window)
    : QObject(&window)
    , m_window(window)
    , m_close(new QAction(QStringLiteral("Close Window"), this))
    , m_fullScreen(new QAction(QStringLiteral("Full Screen"), this))
    , m_leaveFullScreen(new QShortcut(QKeySequence(Qt::Key_Escape), &window))
{
    m_close->setObjectName(QStringLiteral("closeWindow"));
    m_close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    m_fullScreen->setObjectName(QStringLiteral("fullScreen"));
    m_fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    for (QAction* action : {m_close, m_fullScreen})
        action->setShortcutContext(Qt::WindowShortcut);
    window.addActions({m_close, m_fullScreen});
    connect(m_close, &QAction::triggered, &window, &QWidget::close);
    connect(m_fullScreen, &QAction::triggered, this, &PlaybackWindowCommands::toggleFullScreen);
    // Escape belongs to the controls in the window (a menu, a field) except in full screen.
    m_leaveFullScreen->setContext(Qt::WindowShortcut);
    connect(m_leaveFullScreen, &QShortcut::activated, this, [this] {
        if (m_window.isFullScreen())
            toggleFullScreen();
    });
    window.installEventFilter(this);
    update();
}

void PlaybackWindowCommands::addToWindowMenu()
{
    QMenu* menu = m_window.menuBar()->findChild<QMenu*>(QStringLiteral("windowMenu"));
    if (!menu)
        return;
    menu->addSeparator();
    menu->addAction(m_fullScreen);
    menu->addAction(m_close);
}

void PlaybackWindowCommands::toggleFullScreen()
{
    if (m_window.isFullScreen()) {
        if (m_wasMaximized)
            m_window.showMaximized();
        else
            m_window.showNormal();
        return;
    }
    m_wasMaximized = m_window.isMaximized();
    m_window.showFullScreen();
}

bool PlaybackWindowCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && event->type() == QEvent::WindowStateChange)
        update();
    return false;
}

void PlaybackWindowCommands::update()
{
    const bool full = m_window.isFullScreen();
    m_fullScreen->setText(full ? QStringLiteral("Exit Full Screen") : QStringLiteral("Full Screen"));
    m_leaveFullScreen->setEnabled(full);
    // Full screen is the picture alone. The menus' shortcuts stay: the window carries them too.
    if (QWidget* menus = m_window.menuWidget())
        menus->setVisible(!full);
}

} // namespace orlentis
