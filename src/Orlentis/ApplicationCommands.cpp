#include "Orlentis/ApplicationCommands.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>

namespace orlentis {

ApplicationCommands::ApplicationCommands(Handlers handlers, QObject* parent)
    : QObject(parent)
    , m_handlers(std::move(handlers))
    , m_checkForUpdates(new QAction(QStringLiteral("Check for Updates\u2026"), this))
    , m_checksAutomatically(new QAction(QStringLiteral("Check for Updates Automatically"), this))
    , m_settings(new QAction(QStringLiteral("Settings\u2026"), this))
    , m_showMainWindow(new QAction(QStringLiteral("Show Main Window"), this))
    , m_quit(new QAction(QStringLiteral("Quit Orlentis"), this))
    , m_cameraPanel(new QAction(QStringLiteral("Camera Panel"), this))
{
    m_cameraPanel->setObjectName(QStringLiteral("cameraPanel"));
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    m_checksAutomatically->setObjectName(QStringLiteral("checkForUpdatesAutomatically"));
    m_checksAutomatically->setCheckable(true);
    m_settings->setObjectName(QStringLiteral("settings"));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settings->setMenuRole(QAction::PreferencesRole);
    m_showMainWindow->setObjectName(QStringLiteral("showMainWindow"));
    m_showMainWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    m_quit->setObjectName(QStringLiteral("quit"));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);
    for (QAction* action : {m_checkForUpdates, m_checksAutomatically, m_settings, m_showMainWindow})
        action->setShortcutContext(Qt::WindowShortcut);
    // Quit is the application's: Ctrl+Q works in every window of it, the Camera Panel's and the
    // tray's popup included, not only in those with its menu.
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    // An application shortcut fires only for a widget that no modal dialog blocks: every dialog
    // that shows carries Quit too, so Ctrl+Q also works while an alert is open.
    if (qApp)
        qApp->installEventFilter(this);

    const auto call = [](const std::function<void()>& handler) {
        return [handler] {
            if (handler)
                handler();
        };
    };
    connect(m_checkForUpdates, &QAction::triggered, this, call(m_handlers.checkForUpdates));
    connect(m_checksAutomatically, &QAction::toggled, this, [this](bool checked) {
        if (m_handlers.setChecksAutomatically)
            m_handlers.setChecksAutomatically(checked);
    });
    connect(m_settings, &QAction::triggered, this, call(m_handlers.openSettings));
    connect(m_showMainWindow, &QAction::triggered, this, call(m_handlers.showMainWindow));
    connect(m_quit, &QAction::triggered, this, call(m_handlers.quit));
    connect(m_cameraPanel, &QAction::triggered, this, call(m_handlers.showCameraPanel));
    setUpdatesAvailable(false, false);
    setCameraPanelAvailable(false);
}

bool ApplicationCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && !dialog->actions().contains(m_quit))
            dialog->addAction(m_quit);
    }
    return QObject::eventFilter(watched, event);
}

void ApplicationCommands::setUpdatesAvailable(bool available, bool checksAutomatically)
{
    for (QAction* action : {m_checkForUpdates, m_checksAutomatically}) {
        action->setVisible(available);
        action->setEnabled(available);
    }
    const QSignalBlocker blocker(m_checksAutomatically);
    m_checksAutomatically->setChecked(checksAutomatically);
}

void ApplicationCommands::setSettingsAvailable(bool available)
{
    m_settings->setVisible(available);
    m_settings->setEnabled(available);
}

void ApplicationCommands::setCameraPanelAvailable(bool available)
{
    m_cameraPanel->setVisible(available);
    m_cameraPanel->setEnabled(available);
}

void ApplicationCommands::installMenus(QMainWindow& window) const
{
    QMenuBar* bar = window.menuBar();
    QMenu* application = bar->addMenu(QStringLiteral("&Orlentis"));
    application->setObjectName(QStringLiteral("applicationMenu"));
    application->addAction(m_checkForUpdates);
    application->addAction(m_checksAutomatically);
    application->addSeparator();
    application->addAction(m_settings);
    application->addSeparator();
    application->addAction(m_quit);
    QMenu* windowMenu = bar->addMenu(QStringLiteral("&Window"));
    windowMenu->setObjectName(QStringLiteral("windowMenu"));
    windowMenu->addAction(m_showMainWindow);
    windowMenu->addAction(m_cameraPanel);
    // The window's own shortcuts work whichever window has the focus.
    window.addActions({m_settings, m_showMainWindow, m_quit});
}

} // namespace orlentis
