#include "Orlentis/OrlentisScenes.h"
#include "Orlentis/SettingsStoreNotice.h"

#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "Orlentis/ApplicationCommands.h"
#include "Orlentis/AutoStartController.h"
#include "Orlentis/CameraEditorHostedPage.h"
#include "Orlentis/CameraHomeView.h"
#include "Orlentis/EventMonitoringShellService.h"
#include "Orlentis/MainWindowFrameKeeper.h"
#include "Orlentis/OrlentisApp.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "Orlentis/ScenePhaseTracker.h"
#include "Orlentis/ShellServices.h"
#include "OrlentisDesign/BlockedWindowActivation.h"
#include "OrlentisManaged/ManagedConfigurationController.h"
#include "OrlentisManaged/ManagedViewerView.h"
#include "OrlentisMenuBar/MenuBarExtra.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlaybackWindows/CameraGroupPlaybackWindow.h"
#include "OrlentisPlaybackWindows/CameraPlaybackWindow.h"
#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraPlayback/LiveVideoDisplayView.h"
#include "FFmpegLibraries/FFmpegLibraries.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraUI/UrlOpener.h"
#include "Orlentis/AccountModelService.h"
#include "OrlentisAccountUI/EnterpriseAccountSupport.h"
#include "OrlentisAccountUI/SupportSettingsView.h"
#include "OrlentisSettings/AutoStartPickerView.h"
#include "OrlentisSettings/SettingsWorkspaceView.h"
#include "Platform/DefaultsDatabase.h"
#include "OrlentisShellSeams/SettingsRequests.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace orlentis {

namespace {

QCoro::Task<void> prepareOurAppsDetached(QPointer<AccountModel> model)
{
    if (model)
        co_await model->prepareOurApps();
}

// Sees every window's close, wherever it came from (the title bar, Ctrl+W, the window itself).
class WindowCloseWatch : public QObject {
public:
    WindowCloseWatch(std::function<void()> closed, QObject* parent)
        : QObject(parent)
        , m_closed(std::move(closed))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            m_closed();
        return false;
    }

private:
    std::function<void()> m_closed;
};

} // namespace

// What only the application can do for the organization section: export the active Space, and
// remove the managed configuration this device was deployed with.
EnterpriseAccountSupport OrlentisScenes::enterpriseSupport()
{
    OrlentisApp* app = &m_app;
    return EnterpriseAccountSupport{
        .captureActiveSpace =
            [app] {
                const SpaceRegistry& registry = app->spaceRegistry();
                const auto active = registry.activeSpace();
                return SpaceConfigurationSnapshot::capture(registry.activeStore(),
                                                           active ? active->displayName : SpaceRegistry::defaultDisplayName);
            },
        .removeManagedData = [app] { return app->managedConfiguration().removeManagedData(); },
    };
}

OrlentisScenes::OrlentisScenes(OrlentisApp& app, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_phases(new ScenePhaseTracker(this))
    , m_frames(new MainWindowFrameKeeper(app.settingsStore(), this))
{
    BlockedWindowActivation::install();
    pages.settings = [this](const SettingsPageInputs& inputs, QWidget* parent) -> HostedPage* {
        SettingsWorkspaceView::Services services{
            .lanSync = m_app.lanSync().coordinator(),
            .autoStart = &m_app.autoStartPreferences(),
            .cameras = &m_app.cameraCatalog(),
            .groups = &m_app.groupCatalog(),
            .menuBar = &m_app.menuBarPreferences(),
            .menuBarExtra = m_menuBarExtra,
            .snapshots = &CameraSnapshotStore::shared(),
            .captures = &PhotoCaptureLibrary::shared(),
        };
        auto* account = dynamic_cast<AccountModelService*>(&m_app.accountModel());
        if (account) {
            AccountModel* model = &account->model();
            account->setEnterpriseSupport(enterpriseSupport());
            services.supportPage = [model] {
                return new SupportSettingsView(SupportHost::forAccountModel(model, DefaultsDatabase::standard()));
            };
            services.accountPage = [account] { return account->makeAccountPage(); };
            services.ourAppsPage = [account] { return account->makeOurAppsPage(); };
            services.showsOurApps = [model] { return model->showsOurApps(); };
            services.prepareOurApps = [model] { prepareOurAppsDetached(model); };
        }
        auto* workspace = new SettingsWorkspaceView(inputs, std::move(services), parent);
        if (account) {
            connect(&account->model(), &AccountModel::changed, workspace, &SettingsWorkspaceView::ourAppsOfferChanged);
        }
        return workspace;
    };
    pages.autoStartPicker = [this](std::function<void()> onDone, QWidget* parent) -> QWidget* {
        return new AutoStartPickerView(m_app.autoStartPreferences(), m_app.cameraCatalog(), m_app.groupCatalog(),
                                       std::move(onDone), parent);
    };
    pages.cameraEditor = [this](const CameraEditorPageInputs& inputs, QWidget* parent) -> HostedPage* {
        CameraEditorModel::Inputs services;
        services.catalog = &m_app.cameraCatalog();
        services.uniFiSystemCatalog = &m_app.uniFiSystemCatalog();
        services.rhombusCatalog = &m_app.rhombusCatalog();
        services.startUniFiProtectDiscovery = [this] { m_app.uniFiDiscovery().start(); };
        services.onvifDiscovery = m_app.onvifDiscovery().onvifStore();
        services.uniFiDiscovery = m_app.uniFiDiscovery().uniFiProtectStore();
        return new CameraEditorHostedPage(inputs, std::move(services), parent);
    };
    m_commands = new ApplicationCommands(
        ApplicationCommands::Handlers{
            .checkForUpdates = [this] { m_app.updates().checkForUpdates(); },
            .setChecksAutomatically = [this](bool enabled) { m_app.updates().setAutomaticallyChecks(enabled); },
            .openSettings = [this] { openSettings(); },
            .showMainWindow = [this] { showLibraryWindow(); },
            .quit = [this] { m_app.applicationDelegate().requestQuit(); },
            .showCameraPanel = [this] {
                if (m_menuBarExtra)
                    m_menuBarExtra->showPanel();
            },
        },
        this);
    m_commands->setSettingsAvailable(!m_app.managedConfiguration().showsManagedViewer());
    UpdateModel& updates = m_app.updates();
    const auto showUpdates = [this, &updates] { m_commands->setUpdatesAvailable(updates.available(), updates.automaticallyChecks()); };
    connect(&updates, &UpdateModel::availableChanged, this, showUpdates);
    connect(&updates, &UpdateModel::automaticallyChecksChanged, this, showUpdates);
    showUpdates();

    makeLibraryWindow = [this] {
        CameraHomeView::Context context;
        context.model = MainWindowModel::Context{
            .cameras = &m_app.cameraCatalog(),
            .groups = &m_app.groupCatalog(),
            .folders = &m_app.folderCatalog(),
            .autoStart = &m_app.autoStart(),
            .autoStartPreferences = &m_app.autoStartPreferences(),
            .settingsRequests = &m_app.settingsRequests(),
            .offers = offers ? offers : m_app.lanSync().offers(),
            .openWindow =
                [this](const LaunchTarget& target) {
                    openPlayback(target.kind == LaunchTarget::Kind::group ? PlaybackKind::group : PlaybackKind::camera,
                                 target.id);
                },
            .refreshLibrary = [this] { return m_app.refreshLibrary(); },
            .deleteCamera = [this](CameraRecord camera) { return m_app.deleteCamera(std::move(camera)); },
        };
        context.pages = pages;
        context.localConfiguration = [this] { return m_app.lanSync().localConfiguration(); };
        context.snapshots = &CameraSnapshotStore::shared();
        context.automations = AutomationsPageInputs{
            .catalog = &m_app.automationCatalog(),
            .cameras = &m_app.cameraCatalog(),
            .snapshots = &CameraSnapshotStore::shared(),
            .devices = [this] { return m_app.eligibleActionDevices(); },
        };
        // The statuses come from the real monitoring; a stand-in service has none to show.
        if (auto* monitoring = dynamic_cast<EventMonitoringShellService*>(&m_app.eventCoordinator()))
            context.automations.coordinator = &monitoring->coordinator();
        auto* window = new CameraHomeView(std::move(context));
        // A managed display shows the managed viewer instead of the workspace, chosen again on
        // every change the deployment publishes.
        if (auto* managed = dynamic_cast<ManagedConfigurationController*>(&m_app.managedConfiguration())) {
            const auto choose = [this, window, managed] {
                const bool viewer = managed->showsManagedViewer();
                m_commands->setSettingsAvailable(!viewer);
                if (viewer && !window->managedViewer())
                    window->setManagedViewer(new ManagedViewerView(*managed, m_app.groupCatalog(), m_app.cameraCatalog(),
                                                                   &m_app.uniFiSystemCatalog()));
                else if (!viewer && window->managedViewer())
                    window->setManagedViewer(nullptr);
            };
            connect(managed, &ManagedConfigurationController::changed, window, choose);
            choose();
        }
        return window;
    };
    makeCameraWindow = [this](const QUuid& id) -> QMainWindow* {
        return new CameraPlaybackWindow(id, m_app.cameraCatalog(), &m_app.uniFiSystemCatalog(),
                                        [this] { return m_app.managedConfiguration().showsManagedViewer(); });
    };
    makeGroupWindow = [this](const QUuid& id) -> QMainWindow* {
        return new CameraGroupPlaybackWindow(id, m_app.groupCatalog(), m_app.cameraCatalog(), &m_app.uniFiSystemCatalog(),
                                             [this] { return m_app.managedConfiguration().showsManagedViewer(); });
    };

    auto& delegate = m_app.applicationDelegate();
    delegate.showLibraryWindow = [this] { return showLibraryWindow(); };
    delegate.shouldTerminate = [this] { return mayQuit(); };
    // An incoming LAN sync offer brings the main window forward to show it.
    m_app.lanSync().showLibraryWindow = [this] { showLibraryWindow(); };
    connect(m_phases, &ScenePhaseTracker::phaseChanged, this, [this](ScenePhase phase) { m_app.handleScenePhase(phase); });
}

OrlentisScenes::~OrlentisScenes()
{
    // Nothing reaches into the scenes while they go.
    m_app.applicationDelegate().showLibraryWindow = {};
    m_app.applicationDelegate().shouldTerminate = {};
    m_app.lanSync().showLibraryWindow = {};
    if (m_libraryWindow)
        m_libraryWindow->removeEventFilter(this);
    // The panel first, while the windows its buttons lead to are whole: it stops its cameras and
    // goes with its window. Then the playback windows, then the library window.
    delete m_menuBarExtra;
    m_menuBarExtra = nullptr;
    for (const auto& window : std::as_const(m_playback))
        delete window.data();
    m_playback.clear();
    delete m_libraryWindow.data();
}

void OrlentisScenes::launch()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    watchWindowCloses();
    makeMenuBarExtra();
    presentLibraryWindow();
    m_phases->start();
    // Said once per launch, over the library window: an empty library must not pass for a lost one.
    SettingsStoreNotice::Spaces spaces;
    for (const SpaceEntry& space : m_app.spaceRegistry().spaces())
        spaces.names.append(space.displayName);
    if (const auto shown = m_app.spaceRegistry().activeSpace())
        spaces.shown = shown->displayName;
    const auto notice = SettingsStoreNotice::forStore(m_app.store(), spaces);
    if (notice && m_libraryWindow)
        notice->open(*m_libraryWindow);
    // A launch that found the file sound keeps it as the answer to a later damage: on the store's
    // queue after this turn of the event loop, off the way to the first picture.
    if (!notice)
        QTimer::singleShot(0, this, [this] { m_app.store().keepLastGoodCopy(); });
}

void OrlentisScenes::launchWithPlayback(PlaybackKind kind, const QUuid& id)
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    watchWindowCloses();
    FFmpegLibraries::preloadInBackground();
    const QPointer<QMainWindow> window = openPlayback(kind, id);
    auto waiting = std::make_shared<QMetaObject::Connection>();
    const auto presentBehind = [this, window, waiting] {
        if (!*waiting)
            return;
        disconnect(*waiting);
        *waiting = {};
        if (m_app.applicationDelegate().isTerminating())
            return;
        // The library window opens behind the window the launch asked for.
        m_launchWindow = window;
        launch();
    };
    // Queued: the library window is not built inside the video view's paint.
    *waiting = connect(&LiveVideoDisplayView::firstPictureNotifier(), &FirstPictureNotifier::firstPicturePainted, this,
                       presentBehind, Qt::QueuedConnection);
    QTimer::singleShot(kLibraryWindowDelay, this, presentBehind);
}

void OrlentisScenes::makeMenuBarExtra()
{
    MenuBarExtra::Context context;
    context.panel = MenuBarCameraPanel::Context{
        .preferences = &m_app.menuBarPreferences(),
        .catalog = &m_app.cameraCatalog(),
        .uniFiSystemCatalog = &m_app.uniFiSystemCatalog(),
        .settingsRequests = &m_app.settingsRequests(),
        .showLibraryWindow = [this] { showLibraryWindow(); },
        .openCameraWindow = [this](const QUuid& id) { openPlayback(PlaybackKind::camera, id); },
        .makeSession = {},
    };
    context.openSettings = [this] { openSettings(); };
    context.quit = [this] { m_app.applicationDelegate().requestQuit(); };
    ManagedDeploymentService* managed = &m_app.managedConfiguration();
    context.hostedSpaceReadOnly = [managed] { return managed->hostedSpaceReadOnly(); };
    context.trayAvailable = trayAvailable;
    context.windowActions = {m_commands->quit()};
    m_menuBarExtra = new MenuBarExtra(std::move(context), this);
    const auto offerPanel = [this] {
        m_commands->setCameraPanelAvailable(!m_menuBarExtra->usesTray() && m_menuBarExtra->isInserted());
    };
    connect(m_menuBarExtra, &MenuBarExtra::insertionChanged, this, offerPanel);
    connect(m_menuBarExtra, &MenuBarExtra::trayChanged, this, offerPanel);
    // Queued: the icon goes from inside its own menu's action.
    connect(m_menuBarExtra, &MenuBarExtra::insertionChanged, this, &OrlentisScenes::keepInSight, Qt::QueuedConnection);
    connect(m_menuBarExtra, &MenuBarExtra::trayChanged, this, &OrlentisScenes::keepInSight, Qt::QueuedConnection);
    // The read-only state of a hosted Space follows the active Space.
    connect(&m_app.spaceRegistry(), &SpaceRegistry::activeSpaceIDChanged, m_menuBarExtra, &MenuBarExtra::updateInsertion);
    offerPanel();
}

void OrlentisScenes::watchWindowCloses()
{
    if (m_closeWatch)
        return;
    // Qt's own quit on the last window is off: it would end the application without the questions
    // and the orderly stop of a quit, and it does not know about the tray. Checked once the close
    // is through: the window may refuse it (unsaved edits) and ask first.
    m_closeWatch = new WindowCloseWatch([this] { QTimer::singleShot(0, this, &OrlentisScenes::quitAfterLastWindow); }, this);
}

bool OrlentisScenes::showsAWindow()
{
    // As Qt counts the windows whose close may end the application: the panel's tool window is one
    // of them while there is no tray (MenuBarExtra marks it).
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::ranges::any_of(windows, [](const QWidget* window) {
        if (!window->isVisible() || !window->testAttribute(Qt::WA_QuitOnClose))
            return false;
        const QWindow* handle = window->windowHandle();
        return !handle || !handle->transientParent();
    });
}

void OrlentisScenes::quitAfterLastWindow()
{
    auto& delegate = m_app.applicationDelegate();
    if (delegate.isTerminating() || showsAWindow())
        return;
    if (m_menuBarExtra && m_menuBarExtra->showsTrayIcon())
        return;
    nimbra::NimbraLogger(QStringLiteral("Scenes")).info(QStringLiteral("The last window closed with no tray icon: quitting"));
    delegate.requestQuit();
}

void OrlentisScenes::keepInSight()
{
    // The tray left, or its icon was hidden, while no window showed: the application would run on
    // out of reach.
    if (m_app.applicationDelegate().isTerminating() || !m_menuBarExtra || m_menuBarExtra->showsTrayIcon()
        || showsAWindow())
        return;
    showLibraryWindow();
}

bool OrlentisScenes::mayQuit()
{
    auto* home = qobject_cast<CameraHomeView*>(m_libraryWindow.data());
    if (!home)
        return true;
    // The question shows on the main window, whichever window the quit came from.
    if (home->model().hasUnsavedChanges())
        showLibraryWindow();
    return home->model().requestQuit();
}

void OrlentisScenes::presentLibraryWindow()
{
    QMainWindow* window = makeLibraryWindow();
    if (auto* home = qobject_cast<CameraHomeView*>(window)) {
        // Queued: the termination starts once the alert that approved it has gone.
        connect(&home->model(), &MainWindowModel::quitApproved, this,
                [this] { m_app.applicationDelegate().requestTermination(); }, Qt::QueuedConnection);
    }
    m_commands->installMenus(*window);
    window->installEventFilter(this);
    // The main window comes back where the person left it; playback windows open where the
    // window manager puts them.
    m_frames->keep(*window);
    m_libraryWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
}

bool OrlentisScenes::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer is read for these two only: the window's destruction sends events too, when it is
    // no longer a QMainWindow to cast to.
    if (event->type() != QEvent::Show && event->type() != QEvent::Paint)
        return false;
    // Each time the library window's content is shown (not a de-minimize: that show is
    // spontaneous), the start-up work runs.
    if (watched == m_libraryWindow && event->type() == QEvent::Show && !event->spontaneous()) {
        m_libraryWindowWasShown = true;
        m_app.libraryContentShown();
    }
    // Once per run: the moment the user first sees the application, for start-up diagnostics.
    if (watched == m_libraryWindow && event->type() == QEvent::Paint && !m_libraryWindowPainted) {
        m_libraryWindowPainted = true;
        nimbra::NimbraLogger(QStringLiteral("Scenes")).info(QStringLiteral("Library window first painted"));
        // Mapped now: the window manager has stacked it, so the launch's window can go back on top.
        if (const QPointer<QMainWindow> front = std::exchange(m_launchWindow, nullptr)) {
            QTimer::singleShot(0, front, [front] {
                if (front && front->isVisible()) {
                    front->raise();
                    front->activateWindow();
                }
            });
        }
    }
    return false;
}

bool OrlentisScenes::showLibraryWindow()
{
    QApplication::setActiveWindow(m_libraryWindow);
    if (m_libraryWindow && (m_libraryWindow->isVisible() || m_libraryWindow->isMinimized())) {
        if (m_libraryWindow->isMinimized())
            m_libraryWindow->showNormal();
        m_libraryWindow->raise();
        m_libraryWindow->activateWindow();
        return true;
    }
    if (!m_libraryWindowWasShown)
        return false;
    presentLibraryWindow();
    return true;
}

void OrlentisScenes::openSettings()
{
    m_app.settingsRequests().setPending(SettingsRequests::Request{});
    showLibraryWindow();
}

QMainWindow* OrlentisScenes::playbackWindow(PlaybackKind kind, const QUuid& id) const
{
    const auto window = m_playback.value({int(kind), id});
    return window && window->isVisible() ? window.data() : nullptr;
}

QList<QMainWindow*> OrlentisScenes::playbackWindows() const
{
    QList<QMainWindow*> windows;
    for (const auto& window : m_playback) {
        if (window && window->isVisible())
            windows.append(window);
    }
    return windows;
}

QMainWindow* OrlentisScenes::openPlayback(PlaybackKind kind, const QUuid& id)
{
    if (m_app.applicationDelegate().isTerminating())
        return nullptr;
    if (QMainWindow* existing = playbackWindow(kind, id)) {
        if (existing->isMinimized())
            existing->showNormal();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    QMainWindow* window = kind == PlaybackKind::camera ? makeCameraWindow(id) : makeGroupWindow(id);
    m_commands->installMenus(*window);
    m_playback.insert({int(kind), id}, window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QCoro::Task<void> OrlentisScenes::stopAll()
{
    // Every playback on screen (camera windows, mosaic tiles, panels) is registered with the session models.
    co_await CameraPlaybackSessionModel::stopAll();
}

void OrlentisScenes::setBackgrounded(bool backgrounded)
{
    CameraPlaybackSessionModel::setApplicationBackgrounded(backgrounded);
}

} // namespace orlentis
