// orlentis-tray-gallery: the tray camera panel in its states (no cameras, none chosen, three and
// five cameras, the tool window used without a tray), light and dark at 1x and 2x, as PNG files.
// Given an RTSP address (the local test camera), the tiles play it live. Runs on a throw-away
// settings database in a temporary folder.
#include "GallerySupport.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "OrlentisMenuBar/MenuBarCameraPanel.h"
#include "OrlentisMenuBar/MenuBarCameraTile.h"
#include "OrlentisMenuBar/MenuBarExtra.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisShellSeams/SettingsRequests.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignStyle.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "Platform/DefaultsDatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFuture>
#include <QTemporaryDir>
#include <QTextStream>

using namespace orlentis;
using tools::wait;

namespace {

void pump(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QImage grab(QWidget* widget, qreal ratio)
{
    return tools::render(widget, ratio, widget->palette().color(QPalette::Window));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    tools::isolateHome(home);
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (app.arguments().size() < 2 || app.arguments().size() > 3) {
        err << "usage: orlentis-tray-gallery <output folder> [rtsp address]\n";
        return 2;
    }
    const QString folder = app.arguments()[1];
    const QString address = app.arguments().value(2, QStringLiteral("rtsp://127.0.0.1:9/none"));
    QDir().mkpath(folder);
    QApplication::setStyle(new DesignStyle);
    Appearance::shared().setReduceMotion(true);

    auto db = DefaultsDatabase::open(home.path() + "/config/Orlentis/defaults.sqlite");
    if (!db) {
        err << db.error() << "\n";
        return 1;
    }
    auto store = std::make_shared<OfflineDefaultsStore>(*db);
    const SpaceStore space{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"))};
    CameraSnapshotStore snapshots(home.path() + "/cache/Orlentis/CameraSnapshots");
    CameraCatalog catalog(space, &snapshots);
    MenuBarPreferences preferences(store, space);
    SettingsRequests requests;
    // No window to open from the gallery; tiles play as the application plays them.
    const MenuBarCameraPanel::Context context{.preferences = &preferences,
                                              .catalog = &catalog,
                                              .settingsRequests = &requests,
                                              .showLibraryWindow = {},
                                              .openCameraWindow = {},
                                              .makeSession = {}};

    int written = 0;
    bool ok = true;
    auto save = [&](const QImage& image, const QString& name) {
        ok = image.save(QDir(folder).filePath(name + QStringLiteral(".png"))) && ok;
        ++written;
    };
    auto setCameras = [&](int count, int chosen) {
        for (const auto& camera : QList<CameraRecord>(catalog.cameras()))
            wait(catalog.remove(camera));
        const QStringList names{"Front Door", "Driveway", "Garage", "Back Garden With A Long Name", "Side Gate"};
        QList<QUuid> ids;
        for (int index = 0; index < count; ++index) {
            CameraRecord camera;
            camera.id = QUuid::createUuid();
            camera.name = names.value(index);
            // The last of five cannot be reached: its tile shows the error.
            camera.endpoint = count == 5 && index == 4 ? QStringLiteral("rtsp://127.0.0.1:9/unreachable") : address;
            wait(catalog.upsert(camera));
            if (index < chosen)
                ids.append(camera.id);
        }
        preferences.setCameraIDs(ids);
    };
    auto shoot = [&](const QString& name, int settleMs) {
        MenuBarCameraPanel panel(context);
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.show();
        pump(settleMs);
        // The first tile as under the pointer: its bar shows.
        const auto tiles = panel.findChildren<MenuBarCameraTile*>();
        if (!tiles.isEmpty()) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QApplication::sendEvent(tiles.front(), &enter);
        }
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            QApplication::setPalette(Appearance::standardPalette(scheme));
            Appearance::shared().setColorSchemeOverride(scheme);
            pump(50);
            for (qreal ratio : {1.0, 2.0}) {
                save(grab(&panel, ratio), QStringLiteral("%1-%2@%3x")
                                              .arg(name, scheme == ColorScheme::dark ? "dark" : "light")
                                              .arg(int(ratio)));
            }
        }
        panel.hide();
        // The test camera's server trips over a new viewer while it still tears down the last.
        pump(2000);
    };

    setCameras(0, 0);
    shoot(QStringLiteral("panel-no-cameras"), 100);
    setCameras(2, 0);
    shoot(QStringLiteral("panel-none-chosen"), 100);
    setCameras(3, 3);
    shoot(QStringLiteral("panel-three"), 5000);
    setCameras(5, 5);
    shoot(QStringLiteral("panel-five"), 5000);

    // Without a tray the same panel is a tool window with a title.
    setCameras(1, 1);
    preferences.setEnabled(true);
    {
        MenuBarExtra extra(MenuBarExtra::Context{.panel = context,
                                                 .openSettings = {},
                                                 .quit = {},
                                                 .hostedSpaceReadOnly = {},
                                                 .trayAvailable = [] { return false; },
                                                 .windowActions = {}});
        extra.panelWindow()->setAttribute(Qt::WA_DontShowOnScreen);
        extra.showPanel();
        pump(4000);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            QApplication::setPalette(Appearance::standardPalette(scheme));
            Appearance::shared().setColorSchemeOverride(scheme);
            pump(50);
            for (qreal ratio : {1.0, 2.0})
                save(grab(extra.panelWindow(), ratio), QStringLiteral("panel-no-tray-%1@%2x")
                                                           .arg(scheme == ColorScheme::dark ? "dark" : "light")
                                                           .arg(int(ratio)));
        }
        extra.hidePanel();
        pump(300);
    }
    QCoro::waitFor(CameraPlaybackSessionModel::stopAll());
    QTextStream(stdout) << "{\"written\":" << written << ",\"ok\":" << (ok ? "true" : "false") << "}\n";
    return ok ? 0 : 1;
}
