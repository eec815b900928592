#include "OrlentisMenuBar/MenuBarExtra.h"

#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"

#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cstdlib>

namespace orlentis {
namespace {

const QString kStatusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
constexpr int kTrayPollMs = 5000;
constexpr int kTrayHostDelayMs = 1000;

// A click on the icon while the popup is open first closes the popup (a click outside it); the
// activation that follows within this time belongs to the same click and must not reopen it.
constexpr qint64 kSameClickMs = 300;

// The panel's window hides itself on Escape and reports being hidden.
class PanelWindow : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> hidden;

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (hidden)
            hidden();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// The glyph in a light colour inside a dark rim `size` pixels square: a tray's pixmap is shown as it
// is, on a panel whose colour the application cannot know.
QPixmap rimmedGlyph(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal rim = std::max(1.0, size / 16.0);
    const QRectF box = QRectF(0, 0, size, size).adjusted(rim, rim, -rim, -rim);
    const QString glyph = QStringLiteral("video.fill");
    for (const QPointF offset : {QPointF(-rim, 0), QPointF(rim, 0), QPointF(0, -rim), QPointF(0, rim),
                                 QPointF(-rim, -rim), QPointF(rim, rim), QPointF(-rim, rim), QPointF(rim, -rim)})
        SymbolIcon::paint(painter, box.translated(offset), glyph, QColor(0, 0, 0, 190));
    SymbolIcon::paint(painter, box, glyph, QColor(0xf5, 0xf5, 0xf7));
    return pixmap;
}

// Whether an X11 tray manager owns the screen's tray selection, asked of the X server itself: Qt's
// own answer would also settle, once and for all, that its icons never go over D-Bus.
bool x11TrayManagerPresent()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // The screen of DISPLAY (":0.1" is screen 1), as Qt's own lookup takes it.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const int screen = dot > display.lastIndexOf(':') ? display.mid(dot + 1).toInt() : 0;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    // An atom nobody ever made has no owner.
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool present = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return present;
}

} // namespace

MenuBarExtra::MenuBarExtra(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    if (trayAvailable())
        adoptTray();
    else
        watchForTray();
    connect(m_context.panel.preferences, &MenuBarPreferences::enabledChanged, this, &MenuBarExtra::updateInsertion);
    updateInsertion();
}

bool MenuBarExtra::desktopHasTray()
{
    // Qt decides once per process whether its tray icons go over D-Bus (StatusNotifierItem), when
    // it is first asked: asked before the desktop's StatusNotifier host is up, it settles on "no"
    // for good. So it is asked only once a host is up, or on X11 once a tray manager owns the
    // tray's selection (its XEmbed tray is looked up afresh on every question).
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()->isServiceRegistered(kStatusNotifierWatcher)) {
        QDBusInterface watcher(kStatusNotifierWatcher, QStringLiteral("/StatusNotifierWatcher"), kStatusNotifierWatcher,
                               bus);
        if (watcher.property("IsStatusNotifierHostRegistered").toBool())
            return QSystemTrayIcon::isSystemTrayAvailable();
    }
    if (QGuiApplication::platformName() == u"xcb" && x11TrayManagerPresent())
        return QSystemTrayIcon::isSystemTrayAvailable();
    return false;
}

bool MenuBarExtra::trayAvailable() const
{
    return m_context.trayAvailable ? m_context.trayAvailable() : desktopHasTray();
}

void MenuBarExtra::watchForTray()
{
    // The desktop's tray may start after the application (both started at login): look again when
    // a StatusNotifier watcher appears on the session bus, and now and then for an X11 tray.
    if (!m_context.trayAvailable) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto* watcher = new QDBusServiceWatcher(kStatusNotifierWatcher, bus,
                                                    QDBusServiceWatcher::WatchForRegistration, this);
            // Its host registers with it a moment after the watcher itself comes up.
            connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
                    [this] { QTimer::singleShot(kTrayHostDelayMs, this, &MenuBarExtra::lookForTray); });
            m_trayWatcher = watcher;
        }
    }
    m_trayPoll = new QTimer(this);
    m_trayPoll->setInterval(kTrayPollMs);
    connect(m_trayPoll, &QTimer::timeout, this, &MenuBarExtra::lookForTray);
    m_trayPoll->start();
}

void MenuBarExtra::watchTray()
{
    // The tray goes with the desktop's panel (restarted, or another session's): at once when the
    // StatusNotifier watcher leaves the bus, and now and then for a host or an X11 tray that left.
    if (!m_context.trayAvailable) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface()->isServiceRegistered(kStatusNotifierWatcher)) {
            auto* watcher = new QDBusServiceWatcher(kStatusNotifierWatcher, bus,
                                                    QDBusServiceWatcher::WatchForUnregistration, this);
            connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                    [this] { QTimer::singleShot(0, this, &MenuBarExtra::checkTrayStillThere); });
            m_trayWatcher = watcher;
        }
    }
    m_trayPoll = new QTimer(this);
    m_trayPoll->setInterval(kTrayPollMs);
    connect(m_trayPoll, &QTimer::timeout, this, &MenuBarExtra::checkTrayStillThere);
    m_trayPoll->start();
}

void MenuBarExtra::stopWatching()
{
    delete m_trayPoll;
    m_trayPoll = nullptr;
    delete m_trayWatcher;
    m_trayWatcher = nullptr;
}

void MenuBarExtra::lookForTray()
{
    if (m_usesTray || !trayAvailable())
        return;
    stopWatching();
    // A hidden tool window gives way to the tray's popup; one the person has open stays as it is.
    if (m_window && !m_window->isVisible())
        dropPanelWindow();
    adoptTray();
    updateInsertion();
    Q_EMIT trayChanged(true);
}

void MenuBarExtra::checkTrayStillThere()
{
    if (!m_usesTray || trayAvailable())
        return;
    dropTray();
}

void MenuBarExtra::dropTray()
{
    stopWatching();
    // The popup belonged to the icon; the panel is made again as a tool window when next wanted.
    hidePanel();
    dropPanelWindow();
    delete m_tray;
    m_tray = nullptr;
    delete m_menu;
    m_menu = nullptr;
    m_usesTray = false;
    watchForTray();
    updateInsertion();
    Q_EMIT trayChanged(false);
}

void MenuBarExtra::dropPanelWindow()
{
    delete m_window.data();
    m_scroll = nullptr;
    m_panel = nullptr;
}

QIcon MenuBarExtra::statusIcon()
{
    QIcon drawn;
    for (const int size : {16, 22, 24, 32, 48, 64})
        drawn.addPixmap(rimmedGlyph(size));
    return QIcon::fromTheme(QString::fromLatin1(kSymbolicIconName), drawn);
}

void MenuBarExtra::adoptTray()
{
    m_usesTray = true;
    m_tray = new QSystemTrayIcon(this);
    m_tray->setToolTip(QStringLiteral("Orlentis"));
    // Not the application's own colours: the panel's are often the other way round.
    m_tray->setIcon(statusIcon());
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    auto* open = m_menu->addAction(QStringLiteral("Open Orlentis"));
    open->setObjectName(QStringLiteral("trayOpenOrlentis"));
    connect(open, &QAction::triggered, this, [this] {
        hidePanel();
        if (m_context.panel.showLibraryWindow)
            m_context.panel.showLibraryWindow();
    });
    auto* settings = m_menu->addAction(QStringLiteral("Settings\u2026"));
    settings->setObjectName(QStringLiteral("traySettings"));
    connect(settings, &QAction::triggered, this, [this] {
        hidePanel();
        if (m_context.openSettings)
            m_context.openSettings();
    });
    m_menu->addSeparator();
    auto* hide = m_menu->addAction(QStringLiteral("Hide Orlentis from the Menu Bar"));
    hide->setObjectName(QStringLiteral("trayHide"));
    // Removing the icon is the user's choice: it switches the preference off everywhere.
    connect(hide, &QAction::triggered, this, [this] {
        hidePanel();
        MenuBarPreferences& preferences = *m_context.panel.preferences;
        preferences.setEnabled(false);
        // The icon stays when the choice could not be saved; the person is told why beside it.
        if (preferences.isEnabled() && preferences.enabledError())
            m_tray->showMessage(QStringLiteral("Orlentis"), *preferences.enabledError(), QSystemTrayIcon::Warning);
    });
    auto* quit = m_menu->addAction(QStringLiteral("Quit Orlentis"));
    quit->setObjectName(QStringLiteral("trayQuit"));
    connect(quit, &QAction::triggered, this, [this] {
        if (m_context.quit)
            m_context.quit();
    });
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
    watchTray();
}

void MenuBarExtra::ensurePanel()
{
    // Built the first time it is wanted: its cameras' tiles are not on the way to the first window.
    if (m_panel)
        return;
    auto* window = new PanelWindow(nullptr, m_usesTray ? Qt::Popup | Qt::FramelessWindowHint : Qt::Tool);
    window->setObjectName(QStringLiteral("menuBarPanelWindow"));
    window->setWindowTitle(QStringLiteral("Camera Panel"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Without a tray the tool window is one of the application's windows: while it shows, closing
    // the others does not quit.
    if (!m_usesTray)
        window->setAttribute(Qt::WA_QuitOnClose, true);
    window->hidden = [this] { m_sinceHidden.start(); };
    window->addActions(m_context.windowActions);
    m_window = window;
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(window);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_panel = new MenuBarCameraPanel(m_context.panel);
    m_scroll->setWidget(m_panel);
    column->addWidget(m_scroll);
    connect(m_panel, &MenuBarCameraPanel::closeRequested, this, &MenuBarExtra::hidePanel);
    connect(m_panel, &MenuBarCameraPanel::contentResized, this, &MenuBarExtra::fitWindow);
}

MenuBarExtra::~MenuBarExtra()
{
    // The panel's cameras stop and its window hides while the window is whole; then the window
    // goes with the panel in it.
    if (m_window)
        hidePanel();
    delete m_window.data();
    delete m_menu;
}

bool MenuBarExtra::isInserted() const
{
    const bool readOnly = m_context.hostedSpaceReadOnly && m_context.hostedSpaceReadOnly();
    return m_context.panel.preferences->isEnabled() && !readOnly;
}

void MenuBarExtra::updateInsertion()
{
    const bool inserted = isInserted();
    if (m_tray)
        m_tray->setVisible(inserted);
    if (!inserted)
        hidePanel();
    Q_EMIT insertionChanged(inserted);
}

QWidget* MenuBarExtra::panelWindow()
{
    ensurePanel();
    return m_window;
}

MenuBarCameraPanel* MenuBarExtra::panel()
{
    ensurePanel();
    return m_panel;
}

void MenuBarExtra::togglePanel()
{
    if (m_window && m_window->isVisible()) {
        hidePanel();
        return;
    }
    if (m_usesTray && m_sinceHidden.isValid() && m_sinceHidden.elapsed() < kSameClickMs)
        return;
    showPanel();
}

void MenuBarExtra::showPanel()
{
    ensurePanel();
    fitWindow();
    placeWindow();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MenuBarExtra::hidePanel()
{
    if (!m_panel)
        return;
    // The sessions stop at once, not when the window system gets round to the hide.
    m_panel->model().panelClosed();
    if (m_window)
        m_window->hide();
}

void MenuBarExtra::fitWindow()
{
    m_panel->adjustSize();
    QSize size = m_panel->size();
    const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const int available = screen->availableGeometry().height() - 2 * kScreenMargin;
        if (size.height() > available) {
            size.setHeight(available);
            size.rwidth() += m_scroll->verticalScrollBar()->sizeHint().width();
        }
    }
    m_window->setFixedSize(size);
    if (m_window->isVisible())
        placeWindow();
}

void MenuBarExtra::placeWindow()
{
    std::optional<QRect> icon;
    if (m_tray && m_tray->geometry().isValid() && !m_tray->geometry().isEmpty())
        icon = m_tray->geometry();
    const QPoint pointer = QCursor::pos();
    QScreen* screen = icon ? QGuiApplication::screenAt(icon->center()) : QGuiApplication::screenAt(pointer);
    std::optional<QPoint> cursor;
    if (screen && !icon)
        cursor = pointer;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A tool window is placed by the window manager like any other after the first time.
    if (!m_usesTray && m_window->property("orlentisPlaced").toBool())
        return;
    m_window->move(panelPosition(m_window->size(), icon, m_usesTray ? cursor : std::nullopt, screen->availableGeometry()));
    m_window->setProperty("orlentisPlaced", true);
}

QPoint MenuBarExtra::panelPosition(QSize size, std::optional<QRect> iconGeometry, std::optional<QPoint> cursor,
                                   QRect screen)
{
    const QRect inner = screen.adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
    QPoint at;
    if (iconGeometry) {
        // Under an icon in the upper half of the screen, above one in the lower half; right
        // edges aligned, as menus of a top bar open.
        const bool below = iconGeometry->center().y() < screen.center().y();
        at = QPoint(iconGeometry->right() + 1 - size.width(),
                    below ? iconGeometry->bottom() + 1 + 4 : iconGeometry->top() - 4 - size.height());
    } else if (cursor) {
        at = QPoint(cursor->x() - size.width() / 2, cursor->y() + 4);
        if (at.y() + size.height() > inner.bottom() + 1)
            at.setY(cursor->y() - 4 - size.height());
    } else {
        at = QPoint(inner.right() + 1 - size.width(), inner.top());
    }
    at.setX(std::clamp(at.x(), inner.left(), std::max(inner.left(), inner.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), inner.top(), std::max(inner.top(), inner.bottom() + 1 - size.height())));
    return at;
}

} // namespace orlentis
