// Writes the demo profile `make run` launches the application on: the given RTSP cameras, a group
// of all of them and Auto Start opening that group, through the application's own stores, into
// the settings of the XDG folders it is started with (--no-auto-start leaves Auto Start off, for the
// launch benchmark; --menu-bar switches the Menu Bar on with every camera chosen for its panel).
// Prints one JSON object.
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "NimbraCore/UuidText.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>


using namespace orlentis;

namespace {

// The catalogs publish on the main thread, so the wait runs its event loop.
template <typename T>
T finished(const QFuture<T>& future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return future.result();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // orlentis-demo-profile --user U --password P --group NAME NAME=rtsp://host:port/path ...
    QString user, password, groupName = QStringLiteral("All Cameras");
    bool autoStart = true;
    bool menuBar = false;
    QList<std::pair<QString, QString>> cameras;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if ((argument == u"--user" || argument == u"--password" || argument == u"--group") && index + 1 < arguments.size()) {
            QString& target = argument == u"--user" ? user : argument == u"--password" ? password : groupName;
            target = arguments[++index];
        } else if (argument == u"--no-auto-start") {
            autoStart = false;
        } else if (argument == u"--menu-bar") {
            menuBar = true;
        } else if (argument.contains(u'=')) {
            cameras.append({argument.section(u'=', 0, 0), argument.section(u'=', 1)});
        } else {
            QTextStream(stderr) << "Usage: orlentis-demo-profile [--user U] [--password P] [--group NAME] [--no-auto-start] [--menu-bar] "
                                   "NAME=rtsp://... ...\n";
            return 2;
        }
    }

    auto store = OfflineDefaultsStore::shared();
    SpaceRegistry registry(store, std::nullopt, QStringLiteral("local"));
    const SpaceStore space = registry.activeStore();
    CameraCatalog catalog(space, &CameraSnapshotStore::shared());
    CameraGroupCatalog groups(space, &CameraSnapshotStore::groups());

    CameraGroupRecord group;
    group.id = QUuid::createUuid();
    group.name = groupName;
    QJsonArray written;
    for (const auto& [name, url] : cameras) {
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.name = name;
        camera.kind = CameraConnectionKind::rtsp;
        camera.endpoint = url;
        camera.username = user;
        camera.password = password;
        const auto result = finished(catalog.upsert(camera));
        if (!result) {
            QTextStream(stderr) << result.error().errorInfo().localizedDescription << '\n';
            return 1;
        }
        CameraGroupEntry entry;
        entry.cameraID = camera.id;
        group.entries.append(entry);
        written.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("id"), nimbra::uuidText(camera.id)}});
    }
    const auto saved = finished(groups.upsert(group));
    if (!saved) {
        QTextStream(stderr) << saved.error().errorInfo().localizedDescription << '\n';
        return 1;
    }
    if (autoStart) {
        const auto written = space.setSynchronously(std::optional<AutoStartTarget>(AutoStartTarget::group(group.id)),
                                                    LibraryKeys::autoStartTarget(), SpaceTier::local);
        if (!written) {
            QTextStream(stderr) << written.error().errorInfo().localizedDescription << '\n';
            return 1;
        }
    }
    if (menuBar) {
        QList<QUuid> chosen;
        for (const auto& entry : std::as_const(group.entries))
            chosen.append(entry.cameraID);
        MenuBarPreferences preferences(store, space);
        preferences.setEnabled(true);
        preferences.setCameraIDs(chosen);
    }
    const QJsonObject report{{QStringLiteral("cameras"), written},
                             {QStringLiteral("group"), nimbra::uuidText(group.id)},
                             {QStringLiteral("space"), registry.activeSpaceID().rawValue}};
    QTextStream(stdout) << QJsonDocument(report).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}
