// orlentis-workspace-gallery: the main window in its states (empty library, with cameras, with an
// alert, the group editor, the password row, the LAN Sync settings while sending), light and dark at 1x and 2x, as PNG files. Runs on
// a throw-away settings database in a temporary folder.
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "OrlentisLibrary/CameraGroupEditorView.h"
#include "Orlentis/CameraEditorHostedPage.h"
#include "Orlentis/CameraHomeView.h"
#include "OrlentisLANSync/LANSyncCoordinator.h"
#include "OrlentisManaged/ManagedAccount.h"
#include "OrlentisManaged/ManagedConfigurationController.h"
#include "OrlentisManaged/ManagedViewerView.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "OrlentisEditorUI/RevealingPasswordTextField.h"
#include "OrlentisEditorUI/CameraEditorView.h"
#include "AttachedCameras/AttachedCameraDiscovery.h"
#include "AttachedCameras/SyntheticCaptureBackend.h"
#include "OrlentisSettings/SettingsWorkspaceView.h"
#include "Orlentis/WorkspaceConfirmations.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignStyle.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "Platform/DefaultsDatabase.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

using namespace orlentis;

namespace {

void settle(QWidget* widget)
{
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::processEvents();
    if (widget->layout())
        widget->layout()->activate();
}

template <typename T>
void wait(const QFuture<T>& future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs the event loop until `done` holds, at most two seconds.
void waitUntilSettled(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QImage grab(QWidget* widget, qreal ratio)
{
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(LibraryPalette::background(Appearance::shared().colorScheme()));
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

// A dialog drawn over its window, centred near the top, with a dimmed window behind it.
QImage overlay(QWidget* window, QWidget* dialog, qreal ratio)
{
    QImage image = grab(window, ratio);
    dialog->adjustSize();
    settle(dialog);
    QImage top = grab(dialog, ratio);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(), window->size()), QColor(0, 0, 0, 60));
    const QPoint at((window->width() - dialog->width()) / 2, 80);
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawRect(QRect(at - QPoint(1, 1), dialog->size() + QSize(1, 1)));
    painter.drawImage(at, top);
    return image;
}

// The account of a device enrolled in an organization.
class GalleryAccount final : public ManagedAccount {
public:
    bool hasAppleSession() const override { return false; }
    bool administersOrganization(const QString&) const override { return false; }
    std::optional<QString> enrolledOrganizationID() const override { return QStringLiteral("ORG"); }
    QString organizationDisplayName() const override { return organization; }
    std::optional<QString> automationDeviceID() const override { return QStringLiteral("7F3A92C1-5B4D-4E2F-9A61-0C8D4B2E71A5"); }
    QString deviceName() const override { return QStringLiteral("Front desk"); }
    bool deviceSessionIsUsable() const override { return true; }
    QCoro::Task<void> renameThisDevice(QString) override { co_return; }
    QCoro::Task<bool> enroll(QString, std::optional<QString>, DeploymentStatus) override { co_return false; }
    QCoro::Task<bool> reportManagedStatus(std::optional<QString>, DeploymentStatus) override { co_return false; }
    void clearDeviceSession() override {}
    QString organization = QStringLiteral("Northwind Clinics");
};

void writeManaged(const QString& path, const QByteArray& json)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(json);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (app.arguments().size() != 2) {
        err << "usage: orlentis-workspace-gallery <output folder>\n";
        return 2;
    }
    const QString folder = app.arguments()[1];
    QDir().mkpath(folder);
    QApplication::setStyle(new DesignStyle);
    AttachedCameraDiscovery::setBackend(std::make_shared<SyntheticCaptureBackend>());
    Appearance::shared().setReduceMotion(true);

    auto db = DefaultsDatabase::open(home.path() + "/config/Orlentis/defaults.sqlite");
    if (!db) {
        err << db.error() << "\n";
        return 1;
    }
    auto store = std::make_shared<OfflineDefaultsStore>(*db);
    const SpaceStore space{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"))};
    CameraSnapshotStore cameraSnapshots(home.path() + "/cache/Orlentis/CameraSnapshots");
    CameraSnapshotStore groupSnapshots(home.path() + "/cache/Orlentis/GroupSnapshots");
    CameraCatalog cameras(space, &cameraSnapshots);
    CameraGroupCatalog groups(space, &groupSnapshots);
    LibraryFolderCatalog folders(space);

    // A managed display's status screen, from a managed file in a folder of its own.
    const QString etc = home.path() + QStringLiteral("/etc/orlentis");
    QDir().mkpath(etc);
    ::chmod(QFile::encodeName(etc).constData(), 0755);
    const QString managedFile = etc + QStringLiteral("/managed.json");
    GalleryAccount account;
    SpaceRegistry registry(store, QStringLiteral("gallery"), QStringLiteral("local"));
    UniFiProtectSystemCatalog systems(space);
    ManagedConfigurationController managed(ManagedConfigurationController::Environment{
        .account = &account,
        .source = ManagedDictionarySource{.path = managedFile, .trustedOwner = ::getuid()},
        .feedback = ManagedFeedbackSink(home.path() + QStringLiteral("/state/managed-feedback.json")),
        .clock = nullptr,
        .wallClock = nullptr,
        .fetch = {},
        .watchSource = false,
    });
    managed.recoverHostedSpace(registry, store, false);
    managed.setIdentity(QStringLiteral("2.4 (118)"), QString());

    auto makeWindow = [&] {
        CameraHomeView::Context context;
        context.model.cameras = &cameras;
        context.model.groups = &groups;
        context.model.folders = &folders;
        context.pages.cameraEditor = [&cameras](const CameraEditorPageInputs& inputs, QWidget* parent) -> HostedPage* {
            CameraEditorModel::Inputs services;
            services.catalog = &cameras;
            return new CameraEditorHostedPage(inputs, std::move(services), parent);
        };
        auto* window = new CameraHomeView(std::move(context));
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1100, 700);
        window->show();
        settle(window);
        return window;
    };

    int written = 0;
    bool ok = true;
    auto save = [&](const QImage& image, const QString& name) {
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        ok = image.save(path) && ok;
        ++written;
    };

    // LAN sync between two devices of this process over loopback; Avahi plays no part.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-bus").toUtf8());
    struct LanDevice {
        std::unique_ptr<SpaceRegistry> registry;
        std::unique_ptr<CameraCatalog> cameras;
        std::unique_ptr<LANSyncCoordinator> coordinator;
    };
    auto lanDevice = [&](const QString& name, const QString& identifier) {
        auto lanStore = std::make_shared<OfflineDefaultsStore>(
            *DefaultsDatabase::open(home.path() + "/config/" + identifier + ".sqlite"));
        auto device = std::make_shared<LanDevice>();
        device->registry = std::make_unique<SpaceRegistry>(lanStore, identifier, std::nullopt);
        device->cameras = std::make_unique<CameraCatalog>(device->registry->activeStore(), nullptr);
        LANSyncCoordinator::Environment environment;
        environment.listenAddress = QHostAddress::LocalHost;
        environment.advertises = false;
        environment.hardwareModel = [] { return QStringLiteral("ThinkStation P3"); };
        environment.deviceName = [name](const QString&) { return name; };
        CameraCatalog* catalog = device->cameras.get();
        device->coordinator = std::make_unique<LANSyncCoordinator>(
            *device->registry, *catalog, identifier,
            [catalog]() -> QCoro::Task<void> { co_await catalog->load(); }, environment);
        return device;
    };
    auto receiving = lanDevice(QStringLiteral("Front Desk"), QStringLiteral("RECEIVER"));
    auto sending = lanDevice(QStringLiteral("Back Office"), QStringLiteral("SENDER"));
    receiving->coordinator->updateRunning(false);
    sending->coordinator->updateRunning(false);
    const auto peerResult = [](const QString& name, const QString& id, quint16 port) {
        return LANSyncBrowser::Result{name,
                                      {{"v", "2"}, {"id", id.toUtf8()}, {"m", "ThinkPad X1"}, {"p", "Linux"}},
                                      {QStringLiteral("127.0.0.1"), port},
                                      std::nullopt};
    };
    sending->coordinator->browser().update(
        {peerResult(QStringLiteral("Front Desk"), receiving->coordinator->device().id,
                    receiving->coordinator->receiver().port().value_or(1)),
         peerResult(QStringLiteral("Desk 10"), QStringLiteral("00000000000000aa"), 9),
         peerResult(QStringLiteral("Desk 2"), QStringLiteral("00000000000000bb"), 9)});
    auto settingsWindow = [&](LANSyncCoordinator* coordinator, QSize size) {
        SettingsPageInputs inputs;
        inputs.section = QStringLiteral("lanSync");
        auto* view = new SettingsWorkspaceView(inputs, {.lanSync = coordinator});
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(size);
        view->show();
        settle(view);
        return std::unique_ptr<SettingsWorkspaceView>(view);
    };

    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {

        QApplication::setPalette(Appearance::standardPalette(scheme));
        Appearance::shared().setColorSchemeOverride(scheme);
        const QString schemeName = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (qreal ratio : {1.0, 2.0}) {
            const QString suffix = QStringLiteral("-%1@%2x").arg(schemeName).arg(int(ratio));
            const QList<CameraRecord> previous = cameras.cameras();
            for (const auto& camera : previous)
                wait(cameras.remove(camera));
            {
                std::unique_ptr<CameraHomeView> window(makeWindow());
                save(grab(window.get(), ratio), QStringLiteral("main-empty") + suffix);
            }
            for (const auto& [name, host] : {std::pair{"Front Door", "192.168.1.20"}, {"Driveway", "192.168.1.21"},
                                             {"Garage", "192.168.1.22"}}) {
                CameraRecord record;
                record.id = QUuid::createUuid();
                record.name = QString::fromUtf8(name);
                record.endpoint = QStringLiteral("rtsp://%1/stream1").arg(QString::fromUtf8(host));
                wait(cameras.upsert(record));
            }
            {
                std::unique_ptr<CameraHomeView> window(makeWindow());
                save(grab(window.get(), ratio), QStringLiteral("main-cameras") + suffix);

                window->model().openCameraEditor(CameraEditorPage{});
                window->model().setHasUnsavedChanges(true);
                window->model().selectWorkspace(MainWorkspace::settings);
                settle(window.get());
                if (QMessageBox* alert = window->alert())
                    save(overlay(window.get(), alert, ratio), QStringLiteral("main-alert") + suffix);
                else
                    ok = false;
                window->model().keepEditing();
                window->model().setHasUnsavedChanges(false);
                window->model().closeCameraEditor(true);
                settle(window.get());

                CameraGroupRecord group = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Outside"),
                                                                  CameraGroupLayoutMode::automatic, 1, {}, {}, {});
                group.setCameraIDs({cameras.cameras()[0].id});
                group.entries[0].tileScale = 2;
                CameraGroupEditorView editor(groups, cameras.cameras(), group, {});
                editor.setAttribute(Qt::WA_DontShowOnScreen);
                editor.show();
                settle(&editor);
                save(overlay(window.get(), &editor, ratio), QStringLiteral("group-editor") + suffix);
            }
            {
                auto wide = settingsWindow(sending->coordinator.get(), QSize(1100, 900));
                save(grab(wide.get(), ratio), QStringLiteral("settings-lansync") + suffix);
                auto narrow = settingsWindow(receiving->coordinator.get(), QSize(760, 900));
                save(grab(narrow.get(), ratio), QStringLiteral("settings-lansync-narrow") + suffix);
            }
            {
                QWidget host;
                host.setAttribute(Qt::WA_DontShowOnScreen);
                auto* layout = new QVBoxLayout(&host);
                auto* concealed = new RevealingPasswordField(QStringLiteral("Password"));
                concealed->setText(QStringLiteral("hunter22"));
                auto* shown = new RevealingPasswordField(QStringLiteral("Password"));
                shown->setText(QStringLiteral("hunter22"));
                shown->toggleRevealed();
                layout->addWidget(concealed);
                layout->addWidget(shown);
                host.resize(420, 100);
                host.show();
                settle(&host);
                save(grab(&host, ratio), QStringLiteral("password-row") + suffix);
            }
            // The camera editor: every kind of a new camera, a narrow page, a saved camera and the
            // dialog form.
            const auto editorInputs = [&](std::optional<CameraRecord> camera, bool embedded) {
                CameraEditorModel::Inputs inputs;
                inputs.catalog = &cameras;
                inputs.uniFiSystemCatalog = &systems;
                inputs.camera = std::move(camera);
                if (embedded)
                    inputs.onClose = [](bool) {};
                inputs.connections.hostDevice = []() -> std::expected<DeviceDescription, QString> {
                    return DeviceDescription{QStringLiteral("gallery-host"), {}, {}, {}, QStringLiteral("Front Desk")};
                };
                inputs.connections.attachedCameras = []() -> QCoro::Task<std::vector<AttachedCameraDevice>> {
                    co_return AttachedCameraDiscovery::cameras();
                };
                inputs.prober = [](CameraStreamProbeJob, double, std::optional<double>,
                                   std::shared_ptr<CameraStreamProbe::Cancellation>) -> QCoro::Task<CameraStreamProbeResult> {
                    co_return CameraStreamProbeResult{};
                };
                return inputs;
            };
            for (const CameraConnectionKind kind :
                 {CameraConnectionKind::onvif, CameraConnectionKind::rtsp, CameraConnectionKind::uniFiProtect,
                  CameraConnectionKind::rhombus, CameraConnectionKind::attached}) {
                CameraEditorView editor(editorInputs(std::nullopt, true));
                editor.setAttribute(Qt::WA_DontShowOnScreen);
                editor.resize(1180, 1100);
                editor.show();
                editor.model().setKind(kind);
                if (kind == CameraConnectionKind::attached) {
                    waitUntilSettled([&] { return !editor.model().attachedDevices().empty(); });
                    if (!editor.model().attachedDevices().empty())
                        editor.model().selectAttachedDevice(editor.model().attachedDevices().front());
                }
                settle(&editor);
                save(grab(&editor, ratio), QStringLiteral("editor-") + rawValue(kind) + suffix);
            }
            {
                CameraEditorView editor(editorInputs(std::nullopt, true));
                editor.setAttribute(Qt::WA_DontShowOnScreen);
                editor.resize(820, 1500);
                editor.show();
                settle(&editor);
                save(grab(&editor, ratio), QStringLiteral("editor-narrow") + suffix);
            }
            {
                CameraRecord saved;
                saved.id = QUuid::createUuid();
                saved.name = QStringLiteral("Loading Dock");
                saved.kind = CameraConnectionKind::rtsp;
                saved.endpoint = QStringLiteral("rtsp://127.0.0.1:8554/h264");
                saved.username = QStringLiteral("viewer");
                CameraEditorView editor(editorInputs(saved, true));
                editor.setAttribute(Qt::WA_DontShowOnScreen);
                editor.resize(1180, 800);
                editor.show();
                settle(&editor);
                save(grab(&editor, ratio), QStringLiteral("editor-saved-rtsp") + suffix);
            }
            {
                std::unique_ptr<QDialog> sheet(CameraEditorView::makeDialog(editorInputs(std::nullopt, false), nullptr));
                sheet->setAttribute(Qt::WA_DeleteOnClose, false);
                sheet->setAttribute(Qt::WA_DontShowOnScreen);
                sheet->resize(620, 1300);
                sheet->show();
                settle(sheet.get());
                save(grab(sheet.get(), ratio), QStringLiteral("editor-sheet") + suffix);
            }
            for (const auto& [name, json] : {std::pair{"managed-status-invalid", QByteArray("{\"Room\": 5}")},
                                             {"managed-status-room", QByteArray("{\"Room\": \"Reception and Waiting Area, East Wing\"}")}}) {
                writeManaged(managedFile, json);
                managed.publish();
                ManagedViewerView viewer(managed, groups, cameras, &systems);
                viewer.setAttribute(Qt::WA_DontShowOnScreen);
                viewer.resize(720, 420);
                viewer.show();
                settle(&viewer);
                save(grab(&viewer, ratio), QString::fromLatin1(name) + suffix);
            }
        }
    }
    // A send in progress: the code both screens show.
    {
        QApplication::setPalette(Appearance::standardPalette(ColorScheme::light));
        Appearance::shared().setColorSchemeOverride(ColorScheme::light);
        for (const auto& peer : sending->coordinator->browser().peers()) {
            if (peer.name == u"Front Desk")
                sending->coordinator->push(peer);
        }
        while (sending->coordinator->pusher().phase().kind != LANSyncPusher::Phase::Kind::confirming
               && sending->coordinator->pusher().phase().kind != LANSyncPusher::Phase::Kind::failed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        auto window = settingsWindow(sending->coordinator.get(), QSize(1100, 900));
        save(grab(window.get(), 1.0), QStringLiteral("settings-lansync-confirming-light@1x"));
        // The other device's main window asks before anything changes.
        CameraHomeView::Context context;
        context.model.cameras = &cameras;
        context.model.groups = &groups;
        context.model.folders = &folders;
        context.model.offers = WorkspaceConfirmations::makeOfferSource(receiving->coordinator->receiver(), nullptr);
        std::unique_ptr<CameraHomeView> home(new CameraHomeView(std::move(context)));
        home->setAttribute(Qt::WA_DontShowOnScreen);
        home->resize(1100, 700);
        home->show();
        settle(home.get());
        if (QMessageBox* alert = home->alert())
            save(overlay(home.get(), alert, 1.0), QStringLiteral("offer-alert-light@1x"));
        else
            ok = false;
        sending->coordinator->pusher().cancel();
    }
    QTextStream(stdout) << "{\"folder\":\"" << QDir(folder).absolutePath() << "\",\"images\":" << written << "}\n";
    return ok ? 0 : 1;
}
