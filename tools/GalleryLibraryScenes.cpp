#include "GalleryLibraryScenes.h"

#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceStore.h"
#include "OrlentisLibrary/CameraLibraryView.h"
#include "OrlentisLibrary/LibraryFolderViews.h"
#include "Platform/DefaultsDatabase.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

using namespace orlentis;

namespace {

QByteArray frame(QColor top, QColor bottom)
{
    QImage image(640, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, 360);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(80, 200, 180, 110), QColor(60, 60, 70));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

CameraRecord camera(const QString& name, CameraConnectionKind kind, const QString& endpoint)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = name;
    record.kind = kind;
    record.endpoint = endpoint;
    return record;
}

// One library shared by every scene, made on first use.
struct Library {
    QTemporaryDir dir;
    std::shared_ptr<OfflineDefaultsStore> store;
    std::unique_ptr<LibraryFolderCatalog> folders;
    std::unique_ptr<CameraSnapshotStore> cameraShots;
    std::unique_ptr<CameraSnapshotStore> groupShots;
    QList<CameraRecord> cameras;
    QList<CameraGroupRecord> groups;
    QUuid yardID;
    QUuid launchingID;

    Library()
    {
        auto db = DefaultsDatabase::open(dir.filePath(QStringLiteral("defaults.sqlite")));
        store = std::make_shared<OfflineDefaultsStore>(*db);
        folders = std::make_unique<LibraryFolderCatalog>(
            SpaceStore{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"))});
        cameraShots = std::make_unique<CameraSnapshotStore>(dir.filePath(QStringLiteral("cameras")));
        groupShots = std::make_unique<CameraSnapshotStore>(dir.filePath(QStringLiteral("groups")));
        const auto yard = folders->create(QStringLiteral("Yard"), LibraryItemKind::cameras, std::nullopt);
        yardID = yard->id;
        folders->create(QStringLiteral("Garage Bays"), LibraryItemKind::cameras, std::nullopt);
        folders->create(QStringLiteral("Gate"), LibraryItemKind::cameras, yardID);
        folders->create(QStringLiteral("Night Views"), LibraryItemKind::groups, std::nullopt);
        const CameraRecord door = camera(QStringLiteral("Cam 2 Front Door"), CameraConnectionKind::onvif,
                                         QStringLiteral("http://192.168.1.40/onvif/device_service"));
        const CameraRecord patio = camera(QStringLiteral("Cam 10 Café Patio"), CameraConnectionKind::rtsp,
                                          QStringLiteral("rtsp://10.0.0.9/live"));
        const CameraRecord dock = camera(QStringLiteral("Loading Dock Camera With A Rather Long Name"),
                                         CameraConnectionKind::rtsp, QStringLiteral("rtsp://dock-camera.warehouse.local/s"));
        const CameraRecord desk = camera(QStringLiteral("Desk"), CameraConnectionKind::attached, QString());
        const CameraRecord gate = camera(QStringLiteral("Back Gate"), CameraConnectionKind::onvif, QStringLiteral("gate"));
        cameras = {door, patio, dock, desk, gate};
        launchingID = patio.id;
        folders->move({gate.id}, LibraryItemKind::cameras, yardID);
        CameraGroupRecord entrances;
        entrances.id = QUuid::createUuid();
        entrances.name = QStringLiteral("Entrances");
        entrances.layoutMode = CameraGroupLayoutMode::custom;
        entrances.setCameraIDs({door.id, patio.id});
        CameraGroupRecord empty;
        empty.id = QUuid::createUuid();
        empty.name = QStringLiteral("New Group");
        groups = {entrances, empty};
        const nimbra::Date now = nimbra::Date::now();
        cameraShots->save(CameraSnapshot(frame(QColor(120, 160, 210), QColor(70, 110, 80)), now.addingSeconds(-420)), door.id);
        cameraShots->save(CameraSnapshot(frame(QColor(220, 180, 120), QColor(90, 80, 70)), now.addingSeconds(-20)), gate.id);
        groupShots->save(CameraSnapshot(frame(QColor(40, 50, 90), QColor(20, 20, 30)), now.addingSeconds(-7200)), entrances.id);
    }
};

Library*& sharedLibrary()
{
    static Library* shared = nullptr;
    return shared;
}

// Made on first use and removed with the application (its catalog's queue must not outlive it).
Library& library()
{
    if (!sharedLibrary()) {
        sharedLibrary() = new Library;
        qAddPostRoutine([] { delete std::exchange(sharedLibrary(), nullptr); });
    }
    return *sharedLibrary();
}

// The page at a fixed size, with its previews decoded before it is drawn.
QWidget* page(int width, int height, const std::function<void(CameraLibraryView*)>& setUp)
{
    Library& lib = library();
    auto* frameWidget = new QWidget;
    frameWidget->resize(width, height);
    auto* view = new CameraLibraryView(lib.folders.get(), {}, lib.cameraShots.get(), lib.groupShots.get(), frameWidget);
    view->setGeometry(0, 0, width, height);
    view->setRecords(lib.cameras, lib.groups);
    view->setLaunching(lib.launchingID, std::nullopt);
    setUp(view);
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        bool pending = false;
        for (auto* card : view->findChildren<LibraryItemCard*>()) {
            if (card->objectName() == u"camera-card" && (card->name().startsWith(u"Cam 2") || card->name() == u"Back Gate")
                && !card->snapshot())
                pending = true;
            if (card->isGroup() && card->name() == u"Entrances" && !card->snapshot())
                pending = true;
        }
        if (!pending)
            break;
    }
    return frameWidget;
}

} // namespace

QList<std::pair<QString, std::function<QWidget*()>>> libraryGalleryScenes()
{
    return {
        {QStringLiteral("library-root-1100"), [] { return page(1100, 1500, [](CameraLibraryView*) {}); }},
        {QStringLiteral("library-root-520"), [] { return page(520, 1300, [](CameraLibraryView*) {}); }},
        {QStringLiteral("library-folder"),
         [] { return page(1100, 700, [](CameraLibraryView* view) { view->setCurrentFolderID(library().yardID); }); }},
        {QStringLiteral("library-search"),
         [] { return page(1100, 1000, [](CameraLibraryView* view) { view->setSearchText(QStringLiteral("cafe")); }); }},
        {QStringLiteral("library-search-empty"),
         [] { return page(1100, 700, [](CameraLibraryView* view) { view->setSearchText(QStringLiteral("zzz")); }); }},
        {QStringLiteral("library-move-sheet"),
         [] {
             Library& lib = library();
             auto* sheet = new LibraryMoveSheet(*lib.folders, LibraryMoveRequest::forItem(lib.cameras[0].id, LibraryItemKind::cameras));
             sheet->setAttribute(Qt::WA_DeleteOnClose, false);
             sheet->resize(440, 380);
             return static_cast<QWidget*>(sheet);
         }},
        {QStringLiteral("library-move-sheet-folder"),
         [] {
             Library& lib = library();
             auto* sheet = new LibraryMoveSheet(*lib.folders, LibraryMoveRequest::forFolder(*lib.folders->folder(lib.yardID)));
             sheet->setAttribute(Qt::WA_DeleteOnClose, false);
             sheet->resize(440, 380);
             return static_cast<QWidget*>(sheet);
         }},
    };
}
