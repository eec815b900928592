#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "Models/LocalizedStandardComparison.h"
#include "OrlentisLibrary/CameraLibraryPage.h"
#include "OrlentisLibrary/CameraLibraryView.h"
#include "OrlentisLibrary/LibraryCameraSnapshot.h"
#include "OrlentisLibrary/LibraryDragAndDrop.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisLibrary/LibraryFolderViews.h"
#include "OrlentisLibrary/LibraryItemCard.h"
#include "OrlentisLibrary/LibraryPageModel.h"
#include "Support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace orlentis;
using test::kCatalogSpace;

namespace {

constexpr auto kCameras = LibraryItemKind::cameras;
constexpr auto kGroups = LibraryItemKind::groups;

CameraRecord camera(const QString& name, CameraConnectionKind kind = CameraConnectionKind::rtsp,
                    const QString& endpoint = QStringLiteral("rtsp://10.0.0.5/stream"))
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = name;
    record.kind = kind;
    record.endpoint = endpoint;
    return record;
}

CameraGroupRecord group(const QString& name, const QList<CameraRecord>& members)
{
    CameraGroupRecord record;
    record.id = QUuid::createUuid();
    record.name = name;
    QList<QUuid> ids;
    for (const CameraRecord& member : members)
        ids.append(member.id);
    record.setCameraIDs(ids);
    return record;
}

QByteArray jpeg(QColor color, QSize size = QSize(64, 36))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

QStringList names(const QList<LibraryCameraCardModel>& cards)
{
    QStringList list;
    for (const auto& card : cards)
        list.append(card.camera.name);
    return list;
}

QStringList names(const QList<LibraryGroupCardModel>& cards)
{
    QStringList list;
    for (const auto& card : cards)
        list.append(card.group.name);
    return list;
}

QStringList names(const QList<LibraryFolderCardModel>& cards)
{
    QStringList list;
    for (const auto& card : cards)
        list.append(card.folder.name);
    return list;
}

class CameraLibraryTest : public test::CatalogFixture {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    LibraryPageContent page(const QString& search = {}, std::optional<QUuid> folder = std::nullopt)
    {
        inputs.currentFolderID = folder;
        return buildLibraryPage(inputs, search);
    }
    const LibrarySectionModel& section(const LibraryPageContent& content, LibraryItemKind kind)
    {
        for (const LibrarySectionModel& section : content.sections) {
            if (section.kind == kind)
                return section;
        }
        static const LibrarySectionModel none;
        ADD_FAILURE() << "no section";
        return none;
    }

    LibraryFolderCatalog folders{spaceStore()};
    LibraryContentInputs inputs{.cameras = {}, .groups = {}, .folders = &folders, .currentFolderID = {},
                                .launchingCameraID = {}, .launchingGroupID = {}};
};

} // namespace

TEST(LocalizedStandardComparison, FoldsDiacriticsAndCaseAndOrdersDigitsByValue)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(localizedStandardContains(u"Café Terrace", u"cafe"));
    EXPECT_TRUE(localizedStandardContains(u"Cafe", u"CAFÉ"));
    EXPECT_TRUE(localizedStandardContains(u"Garage Ünterführung", u"unter"));
    EXPECT_FALSE(localizedStandardContains(u"Garage", u"garden"));
    EXPECT_TRUE(localizedStandardContains(u"anything", u""));
    EXPECT_LT(localizedStandardCompare(u"Cam 2", u"Cam 10"), 0);
    EXPECT_LT(localizedStandardCompare(u"cam 9", u"Cam 10"), 0);
    EXPECT_EQ(localizedStandardCompare(u"Porch", u"porch"), 0);
    EXPECT_LT(localizedStandardCompare(u"apple", u"Banana"), 0);
}

TEST_F(CameraLibraryTest, SortsNumericallyAndBreaksTiesByUpperCaseIdentifier)
{
    CameraRecord ten = camera("Cam 10");
    CameraRecord two = camera("cam 2");
    CameraRecord a = camera("Porch");
    CameraRecord b = camera("porch");
    a.id = QUuid::fromString(u"bbbbbbbb-0000-4000-8000-000000000001");
    b.id = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
    inputs.cameras = {ten, a, two, b};
    const QStringList order = names(section(page(), kCameras).cameras);
    // Equal under the collator: exact code points first ("Porch" < "porch"), then identifier text.
    EXPECT_EQ(order, (QStringList{"cam 2", "Cam 10", "Porch", "porch"}));
    EXPECT_TRUE(CameraRecord::alphabeticalOrder(two, ten));
}

TEST_F(CameraLibraryTest, SearchCoversDeepFoldersKindWordsHostsAndGroupMembers)
{
    const auto outer = folders.create("Outdoor", kCameras, std::nullopt);
    const auto inner = folders.create("Back Yard", kCameras, outer->id);
    const auto deepest = folders.create("Café Corner", kCameras, inner->id);
    const auto other = folders.create("Indoor", kCameras, std::nullopt);
    CameraRecord cafe = camera("Café Door", CameraConnectionKind::onvif, "http://cafe-cam.local/onvif/device_service");
    CameraRecord garage = camera("Garage", CameraConnectionKind::rtsp, "rtsp://user:pw@192.168.1.20:554/live");
    CameraRecord usb = camera("Desk", CameraConnectionKind::attached, "attached://x");
    CameraRecord broken = camera("Shed", CameraConnectionKind::onvif, "not a url");
    ASSERT_TRUE(folders.move({cafe.id}, kCameras, deepest->id));
    ASSERT_TRUE(folders.move({garage.id}, kCameras, other->id));
    CameraGroupRecord front = group("Front", {cafe});
    inputs.cameras = {cafe, garage, usb, broken};
    inputs.groups = {front};

    struct Case {
        QString query;
        std::optional<QUuid> folder;
        QStringList cameras;
        QStringList groups;
        QStringList folders;
    };
    const QList<Case> cases = {
        {"Cafe", std::nullopt, {"Café Door"}, {"Front"}, {"Café Corner"}},
        {"  cafe \n", outer->id, {"Café Door"}, {}, {"Café Corner"}},
        {"Cafe", other->id, {}, {}, {}},
        {"RTSP URL", std::nullopt, {"Garage"}, {}, {}},
        {"192.168.1.20", std::nullopt, {"Garage"}, {}, {}},
        {"cafe-cam.local", std::nullopt, {"Café Door"}, {}, {}},
        {"Attached / USB", std::nullopt, {"Desk"}, {}, {}},
        {"ONVIF", std::nullopt, {"Café Door", "Shed"}, {}, {}},
        {"door", std::nullopt, {"Café Door"}, {"Front"}, {"Indoor", "Outdoor"}},
        {"pw", std::nullopt, {}, {}, {}}, // the endpoint's password is no searchable text
        {"Yard", outer->id, {}, {}, {"Back Yard"}},
        {"Outdoor", outer->id, {}, {}, {}}, // the current folder itself is never listed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const LibraryPageContent content = page(c.query, c.folder);
        const LibrarySectionModel& cameras = section(content, kCameras);
        EXPECT_EQ(names(cameras.cameras), c.cameras);
        EXPECT_EQ(names(cameras.folders), c.folders);
        if (!c.folder) {
            EXPECT_EQ(names(section(content, kGroups).groups), c.groups);
        }
    }
}

TEST_F(CameraLibraryTest, SectionsEmptyPanelsCountsAndPathBar)
{
    LibraryPageContent content = page("   ");
    ASSERT_EQ(content.sections.size(), 2);
    EXPECT_FALSE(content.searching);
    EXPECT_EQ(section(content, kGroups).empty->title, "No groups here yet");
    EXPECT_EQ(section(content, kCameras).empty->title, "No cameras here yet");
    EXPECT_EQ(section(page("zzz"), kCameras).empty->title, "No matching cameras");

    const auto yard = folders.create("Yard", kCameras, std::nullopt);
    const auto sub = folders.create("Gate", kCameras, yard->id);
    CameraRecord inYard = camera("Cam 1");
    CameraRecord hidden = camera("Cam 2");
    ASSERT_TRUE(folders.move({inYard.id, hidden.id}, kCameras, yard->id));
    inputs.cameras = {inYard, hidden};
    // The count covers the whole library, whatever the search filters out.
    const LibraryPageContent searching = page("Yard");
    ASSERT_EQ(section(searching, kCameras).folders.size(), 1);
    EXPECT_EQ(section(searching, kCameras).folders[0].count, 3);
    EXPECT_FALSE(section(searching, kCameras).empty);
    // One is said in the singular.
    for (const auto& [count, text] : {std::pair{0, "0 items"}, std::pair{1, "1 item"}, std::pair{2, "2 items"}})
        EXPECT_EQ(LibraryFolderCard::countText(count), QString::fromLatin1(text));

    content = page({}, sub->id);
    ASSERT_EQ(content.sections.size(), 1);
    EXPECT_EQ(content.sections[0].title, "Gate");
    ASSERT_EQ(content.pathBar.size(), 3);
    EXPECT_EQ(content.pathBar[0].title, "Library");
    EXPECT_EQ(content.pathBar[1].folderID, yard->id);

    // A group entry whose camera is gone is no member; the first of two equal identifiers wins.
    CameraRecord twin = inYard;
    twin.name = "Twin";
    CameraGroupRecord g = group("G", {inYard, camera("Deleted")});
    inputs.cameras = {inYard, twin};
    inputs.groups = {g};
    const auto members = section(page(), kGroups).groups[0].members;
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members[0].name, "Cam 1");
}

TEST(LibraryDragItemPayload, ParsesStrictly)
{
    const LibraryDragItem item{QUuid::createUuid(), kGroups, true};
    EXPECT_EQ(LibraryDragItem::fromJson(item.toJson()), item);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QList<QByteArray> refused = {
        {},
        "[]",
        "not json",
        QByteArray("[{\"recordID\":\"") + id.toLatin1() + "\",\"kind\":\"cameras\",\"isFolder\":false}]",
        QByteArray("{\"recordID\":\"") + id.toLatin1() + "\",\"kind\":\"photos\",\"isFolder\":false}",
        QByteArray("{\"recordID\":\"") + id.toLatin1() + "\",\"kind\":\"cameras\",\"isFolder\":\"no\"}",
        QByteArray("{\"recordID\":\"{") + id.toLatin1() + "}\",\"kind\":\"cameras\",\"isFolder\":false}",
        QByteArray("{\"recordID\":42,\"kind\":\"cameras\",\"isFolder\":false}"),
        QByteArray("{\"kind\":\"cameras\",\"isFolder\":false}"),
        QByteArray("{\"recordID\":\"") + id.toLatin1() + "\",\"kind\":\"cameras\",\"isFolder\":false,\"pad\":\""
            + QByteArray(5000, 'x') + "\"}",
    };
    for (const QByteArray& payload : refused)
        EXPECT_FALSE(LibraryDragItem::fromJson(payload)) << payload.left(80).toStdString();
    const QByteArray extra = QByteArray("{\"recordID\":\"") + id.toLatin1() + "\",\"kind\":\"cameras\",\"isFolder\":false,\"x\":1}";
    EXPECT_TRUE(LibraryDragItem::fromJson(extra));
    std::unique_ptr<QMimeData> mime(item.makeMimeData());
    EXPECT_EQ(mime->formats(), QStringList{LibraryDragItem::kMimeType});
}

TEST_F(CameraLibraryTest, DropAcceptanceFollowsTheCatalogRules)
{
    const auto a = folders.create("A", kCameras, std::nullopt);
    const auto child = folders.create("Child", kCameras, a->id);
    const auto grandchild = folders.create("Grandchild", kCameras, child->id);
    const auto b = folders.create("B", kCameras, std::nullopt);
    const auto groupsFolder = folders.create("G", kGroups, std::nullopt);
    CameraRecord cam = camera("Cam");
    CameraGroupRecord grp = group("Grp", {});
    ASSERT_TRUE(folders.move({cam.id}, kCameras, b->id));
    const QSet<QUuid> cameraIDs{cam.id};
    const QSet<QUuid> groupIDs{grp.id};
    auto drop = [&](QUuid destination) { return LibraryFolderDrop{destination, &folders, cameraIDs, groupIDs}; };
    const LibraryDragItem camItem{cam.id, kCameras, false};
    const LibraryDragItem folderA{a->id, kCameras, true};

    struct Case {
        const char* name;
        QUuid destination;
        QList<LibraryDragItem> items;
        bool accepted;
    };
    const QList<Case> cases = {
        {"two items", a->id, {camItem, camItem}, false},
        {"no items", a->id, {}, false},
        {"missing destination", QUuid::createUuid(), {camItem}, false},
        {"camera into group folder", groupsFolder->id, {{cam.id, kGroups, false}}, false},
        {"camera folder into group folder", groupsFolder->id, {{a->id, kGroups, true}}, false},
        {"folder into itself", a->id, {folderA}, false},
        {"folder into its child", child->id, {folderA}, false},
        {"folder into its grandchild", grandchild->id, {folderA}, false},
        {"folder into its own parent", a->id, {{child->id, kCameras, true}}, false},
        {"top-level folder into another", b->id, {folderA}, true},
        {"camera where it lies", b->id, {camItem}, false},
        {"camera elsewhere", a->id, {camItem}, true},
        {"deleted camera", a->id, {{QUuid::createUuid(), kCameras, false}}, false},
        {"group into group folder", groupsFolder->id, {{grp.id, kGroups, false}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drop(c.destination).canAccept(c.items), c.accepted) << c.name;

    // A store refusal reaches the caller and leaves the catalog as it was.
    const LibraryFolderState before = folders.state();
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    const auto refused = drop(a->id).perform({camItem});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), StoreError::managedSpaceReadOnly().message());
    EXPECT_EQ(folders.state(), before);
    ManagedSpaceWriteLock::engage(std::nullopt);
}

TEST_F(CameraLibraryTest, LocalDropPersistsAndAForeignDropDoesNothing)
{
    const auto target = folders.create("Target", kCameras, std::nullopt);
    CameraRecord cam = camera("Cam");
    QWidget card;
    int errors = 0;
    LibraryDropTarget dropTarget(&card, LibraryFolderDrop{target->id, &folders, {cam.id}, {}},
                                 [&](const LibraryFolderError&) { ++errors; });
    std::unique_ptr<QMimeData> data(LibraryDragItem{cam.id, kCameras, false}.makeMimeData());

    // A synthetic event has no source: it stands for another program's drag.
    QDropEvent foreign(QPointF(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &foreign);
    EXPECT_FALSE(foreign.isAccepted());
    EXPECT_EQ(folders.folderID(cam.id, kCameras), std::nullopt);

    LibraryDropTarget::setLocalDragPredicate([](const QDropEvent*) { return true; });
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(dropTarget.isTargeted());
    QDropEvent local(QPointF(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &local);
    LibraryDropTarget::setLocalDragPredicate({});
    EXPECT_TRUE(local.isAccepted());
    EXPECT_FALSE(dropTarget.isTargeted());
    EXPECT_EQ(errors, 0);
    LibraryFolderCatalog reloaded{spaceStore()};
    EXPECT_EQ(reloaded.folderID(cam.id, kCameras), target->id);
}

TEST_F(CameraLibraryTest, MoveSheetBrowsesLevelsAndDisablesTheMovedFolder)
{
    const auto a = folders.create("A", kCameras, std::nullopt);
    const auto child = folders.create("Child", kCameras, a->id);
    folders.create("B", kCameras, std::nullopt);
    folders.create("Groups Folder", kGroups, std::nullopt);

    LibraryMoveSheetModel folderMove(folders, LibraryMoveRequest::forFolder(*a));
    EXPECT_EQ(folderMove.title(), "Move Folder");
    EXPECT_EQ(folderMove.locationTitle(), "Cameras");
    const auto rows = folderMove.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].folder.name, "A");
    EXPECT_FALSE(rows[0].enabled);
    EXPECT_TRUE(rows[1].enabled);
    EXPECT_TRUE(folderMove.canMoveHere());
    folderMove.open(child->id); // not reachable from the sheet; the catalog still refuses it
    EXPECT_FALSE(folderMove.canMoveHere());
    folderMove.upOneLevel();
    EXPECT_EQ(folderMove.destination(), a->id);
    folderMove.upOneLevel();
    EXPECT_FALSE(folderMove.canGoUp());

    CameraRecord cam = camera("Cam");
    LibraryMoveSheet sheet(folders, LibraryMoveRequest::forItem(cam.id, kCameras));
    EXPECT_EQ(sheet.model().title(), "Move 1 Item");
    LibraryMoveRequest two = LibraryMoveRequest::forItem(cam.id, kCameras);
    two.items.insert(QUuid::createUuid());
    EXPECT_EQ(LibraryMoveSheetModel(folders, two).title(), "Move 2 Items");
    EXPECT_EQ(sheet.folderList()->count(), 2);
    sheet.folderList()->itemActivated(sheet.folderList()->item(0));
    EXPECT_EQ(sheet.model().destination(), a->id);
    EXPECT_EQ(sheet.folderList()->count(), 1);

    // A write-locked Space: "Cannot Move", the sheet stays, the catalog is unchanged.
    const LibraryFolderState before = folders.state();
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    sheet.moveHere();
    ASSERT_TRUE(sheet.errorAlert());
    EXPECT_EQ(sheet.errorAlert()->windowTitle(), "Cannot Move");
    EXPECT_EQ(sheet.errorAlert()->informativeText(), StoreError::managedSpaceReadOnly().message());
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_EQ(folders.state(), before);
    ManagedSpaceWriteLock::engage(std::nullopt);
    sheet.moveHere();
    EXPECT_EQ(folders.folderID(cam.id, kCameras), a->id);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(LibraryCameraSnapshotDecode, TakesJpegOnlyWithinLimits)
{
    const auto decoded = LibraryCameraSnapshot::decode(CameraSnapshot(jpeg(Qt::red), test::at(10)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.size(), QSize(64, 36));
    EXPECT_EQ(decoded->capturedAt, test::at(10));

    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::blue);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    QByteArray corrupt = jpeg(Qt::red);
    corrupt.truncate(40);
    // A JPEG header that claims 9000 × 10 pixels.
    QByteArray huge = jpeg(Qt::red, QSize(16, 16));
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(0x00);
    huge[sof + 6] = char(0x0A);
    huge[sof + 7] = char(9000 >> 8);
    huge[sof + 8] = char(9000 & 0xFF);
    for (const QByteArray& bytes : {QByteArray(), pngBytes, corrupt, QByteArray("\xFF\xD8\xFF garbage"), huge})
        EXPECT_FALSE(LibraryCameraSnapshot::decode(CameraSnapshot(bytes, test::at(0))));
    EXPECT_FALSE(LibraryCameraSnapshot::decode(std::nullopt));
}

TEST(LibrarySnapshotAge, JustNowUnderAMinuteElseRelative)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(librarySnapshotAgeText(test::at(1000), test::at(1059)), "Just now");
    EXPECT_EQ(librarySnapshotAgeText(test::at(2000), test::at(1000)), "Just now");
    EXPECT_EQ(librarySnapshotAgeText(test::at(1000), test::at(1300)), "5 min. ago");
    EXPECT_EQ(librarySnapshotAgeText(test::at(0), test::at(7200)), "2 hr. ago");
}

TEST_F(CameraLibraryTest, AJpegSavedToTheStoreChangesAPaintedPreviewPixel)
{
    QTemporaryDir dir;
    CameraSnapshotStore cameraShots(dir.filePath("cameras"));
    CameraSnapshotStore groupShots(dir.filePath("groups"));
    CameraRecord cam = camera("Cam");
    CameraLibraryView view(&folders, {}, &cameraShots, &groupShots);
    view.resize(900, 700);
    view.setRecords({cam}, {});
    view.show();
    auto card = [&] { return view.findChild<LibraryItemCard*>(QStringLiteral("camera-card")); };
    ASSERT_TRUE(test::waitUntil([&] { return card() && card()->isVisible() && card()->width() > 100; }));
    const auto pixel = [&] {
        const QImage image = card()->grab().toImage();
        return image.pixelColor(card()->previewRect().center().toPoint());
    };
    const QColor before = pixel();
    cameraShots.save(CameraSnapshot(jpeg(QColor(0, 200, 0)), nimbra::Date::now()), cam.id);
    ASSERT_TRUE(test::waitUntil([&] { return card()->snapshot().has_value(); }));
    const QColor after = pixel();
    EXPECT_NE(before, after);
    EXPECT_GT(after.green(), 150);
    EXPECT_LT(after.red(), 60);
    EXPECT_TRUE(card()->metadataText().endsWith("Just now"));

    // A corrupt file shows the placeholder again.
    cameraShots.save(CameraSnapshot(QByteArray("\xFF\xD8\xFF not a picture"), nimbra::Date::now()), cam.id);
    ASSERT_TRUE(test::waitUntil([&] { return !card()->snapshot().has_value(); }));
    EXPECT_EQ(pixel(), before);
}

// A name longer than the card's two lines is shortened there and shown whole in the card's
// tooltip; a name that fits has none.
// The actions button takes Return and Enter as it takes Space: its menu opens, the card does not play.
TEST_F(CameraLibraryTest, ReturnOnACardsActionsButtonOpensItsMenu)
{
    QStringList calls;
    CameraLibraryView::Actions actions;
    actions.playCamera = [&](const CameraRecord&) { calls.append("play"); };
    CameraLibraryView view(&folders, actions, nullptr, nullptr);
    view.setRecords({camera("Cam")}, {});
    view.show();
    auto* card = view.findChild<LibraryItemCard*>("camera-card");
    ASSERT_TRUE(card);
    auto* button = card->findChild<QToolButton*>(QStringLiteral("actionsMenu"));
    ASSERT_TRUE(button && button->menu());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        QApplication::setActiveWindow(&view);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return button->hasFocus(); }));
        // The menu runs its own loop while it shows: close it from there.
        QTimer::singleShot(0, button->menu(), [menu = button->menu()] {
            EXPECT_TRUE(menu->isVisible());
            menu->close();
        });
        QTest::keyClick(button, key);
        EXPECT_TRUE(calls.isEmpty()) << "the card played";
    }
}

TEST_F(CameraLibraryTest, ACardWithAShortenedNameShowsItWholeInItsTooltip)
{
    const QString longName = QStringLiteral("Garage side entrance camera with a very long descriptive name that goes on and on").repeated(3);
    CameraLibraryView view(&folders, {}, nullptr, nullptr);
    view.resize(900, 700);
    view.setRecords({camera(longName), camera("Porch")}, {});
    view.show();
    const auto card = [&](const QString& name) -> LibraryItemCard* {
        for (auto* found : view.findChildren<LibraryItemCard*>(QStringLiteral("camera-card")))
            if (found->accessibleName() == name && found->isVisible() && found->width() > 100)
                return found;
        return nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return card(longName) && card(QStringLiteral("Porch")); }));
    EXPECT_TRUE(card(longName)->isNameElided());
    EXPECT_EQ(card(longName)->toolTip(), plainToolTip(longName));
    EXPECT_FALSE(card(QStringLiteral("Porch"))->isNameElided());
    EXPECT_TRUE(card(QStringLiteral("Porch"))->toolTip().isEmpty());
}

// Names stored before names were checked show without their control characters; every field
// and button of the page has a name assistive technology can read.
TEST_F(CameraLibraryTest, CardsShowStoredNamesSafelyAndEveryControlIsNamed)
{
    CameraLibraryView view(&folders, {}, nullptr, nullptr);
    view.resize(900, 700);
    view.setRecords({camera(QStringLiteral("Gar\u202Eage\x01"))}, {group(QStringLiteral("Yard\u2066s"), {})});
    view.show();
    auto* cameraCard = view.findChild<LibraryItemCard*>(QStringLiteral("camera-card"));
    auto* groupCard = view.findChild<LibraryItemCard*>(QStringLiteral("group-card"));
    ASSERT_TRUE(cameraCard && groupCard);
    EXPECT_EQ(cameraCard->accessibleName(), QStringLiteral("Garage"));
    EXPECT_EQ(groupCard->accessibleName(), QStringLiteral("Yards"));

    QStringList unnamed;
    for (QWidget* control : view.findChildren<QWidget*>()) {
        if (!control->isVisible() || !(qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractButton*>(control)))
            continue;
        // A field's own glyphs and clear button are parts of the field.
        if (qobject_cast<QLineEdit*>(control->parentWidget()))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(control->objectName() + u' ' + control->metaObject()->className());
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", ").toStdString();
}

TEST_F(CameraLibraryTest, PageReturnsToRootForAFolderDeletedWhileHidden)
{
    const auto yard = folders.create("Yard", kCameras, std::nullopt);
    CameraLibraryView view(&folders, {}, nullptr, nullptr);
    view.setCurrentFolderID(yard->id);
    view.setSearchText("x");
    view.hide();
    {
        const QSignalBlocker blocker(&folders); // deleted while the page heard nothing
        ASSERT_TRUE(folders.deleteFolder(yard->id, {}, {}));
    }
    EXPECT_EQ(view.currentFolderID(), yard->id);
    view.show();
    EXPECT_EQ(view.currentFolderID(), std::nullopt);
    EXPECT_EQ(view.content().sections.size(), 2);
}

TEST_F(CameraLibraryTest, FolderDeletePromptDefaultsToCancel)
{
    const auto yard = folders.create("Yard", kCameras, std::nullopt);
    CameraLibraryView view(&folders, {}, nullptr, nullptr);
    view.show();
    view.beginDeleteFolder(*yard);
    QMessageBox* prompt = view.deletePrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->defaultButton(), prompt->button(QMessageBox::Cancel));
    EXPECT_EQ(prompt->escapeButton(), prompt->button(QMessageBox::Cancel));
    QTest::keyClick(prompt, Qt::Key_Escape);
    EXPECT_TRUE(folders.folder(yard->id));
}

TEST_F(CameraLibraryTest, NamingPromptCreatesInTheCurrentFolderAndShowsCatalogErrors)
{
    const auto yard = folders.create("Yard", kCameras, std::nullopt);
    CameraLibraryView view(&folders, {}, nullptr, nullptr);
    view.show();
    view.setCurrentFolderID(yard->id);
    view.beginNewFolder(kCameras);
    auto* prompt = qobject_cast<QDialog*>(view.namingPrompt());
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->windowTitle(), "New Folder");
    auto* field = prompt->findChild<QLineEdit*>("folderName");
    auto* save = prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    EXPECT_FALSE(save->isEnabled());
    field->setText("  \n ");
    EXPECT_FALSE(save->isEnabled());
    field->setText("  Gate  ");
    ASSERT_TRUE(save->isEnabled());
    save->click();
    const auto children = folders.children(yard->id, kCameras);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0].name, "Gate");
    EXPECT_EQ(view.currentFolderID(), yard->id); // the new folder is not opened

    // Renaming a folder removed meanwhile: the catalog's sentence under the page's title.
    view.beginRename(children[0]);
    prompt = qobject_cast<QDialog*>(view.namingPrompt());
    EXPECT_EQ(prompt->windowTitle(), "Rename Folder");
    EXPECT_EQ(prompt->findChild<QLineEdit*>("folderName")->text(), "Gate");
    ASSERT_TRUE(folders.deleteFolder(children[0].id, {}, {}));
    prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    ASSERT_TRUE(view.errorPrompt());
    EXPECT_EQ(view.errorPrompt()->windowTitle(), "Folder Could Not Be Changed");
    EXPECT_EQ(view.errorPrompt()->informativeText(), "This folder no longer exists.");

    // A new folder the store refuses (another connection holds its write lock): the title says
    // that no folder was made.
    view.beginNewFolder(kCameras);
    prompt = qobject_cast<QDialog*>(view.namingPrompt());
    ASSERT_TRUE(prompt);
    prompt->findChild<QLineEdit*>("folderName")->setText("Shed");
    db->setBusyTimeout(std::chrono::milliseconds(50));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db->path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(view.errorPrompt());
    EXPECT_EQ(view.errorPrompt()->windowTitle(), "Folder Could Not Be Created");
    EXPECT_EQ(view.errorPrompt()->text(), "Folder Could Not Be Created");
    EXPECT_EQ(view.errorPrompt()->informativeText(), "The folder could not be created: the database stayed locked.");
}

TEST_F(CameraLibraryTest, CardsOfferTheirActionsAndAnEmptyGroupOpensItsEditor)
{
    CameraRecord cam = camera("Cam");
    CameraGroupRecord empty = group("Empty", {});
    QStringList calls;
    CameraLibraryView::Actions actions;
    actions.playGroup = [&](const CameraGroupRecord&) { calls.append("play"); };
    actions.editGroup = [&](const CameraGroupRecord&) { calls.append("edit"); };
    actions.refresh = [&] { calls.append("refresh"); };
    CameraLibraryView view(&folders, actions, nullptr, nullptr);
    view.setRecords({cam}, {empty});
    view.show();
    auto* card = view.findChild<LibraryItemCard*>("group-card");
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isEmptyGroup());
    EXPECT_EQ(card->detailText(), "Choose cameras for this group");
    Q_EMIT card->activated();
    EXPECT_EQ(calls, QStringList{"edit"});

    QMenu menu;
    fillLibraryItemActions(&menu, [] {}, [] {}, [] {});
    QStringList texts;
    for (QAction* action : menu.actions())
        texts.append(action->text());
    EXPECT_EQ(texts, (QStringList{"Edit", "Move\u2026", "Delete"}));
    QMenu withoutMove;
    fillLibraryItemActions(&withoutMove, [] {}, [] {}, {});
    EXPECT_EQ(withoutMove.actions().size(), 2);

    // While the host reports a refresh, Ctrl+R, F5 and the button start none.
    view.setRefreshing(true);
    EXPECT_EQ(view.refreshButton()->text(), "Refreshing");
    EXPECT_FALSE(view.refreshButton()->isEnabled());
    view.refresh();
    view.setRefreshing(false);
    view.refresh();
    EXPECT_EQ(calls, (QStringList{"edit", "refresh"}));
}

TEST_F(CameraLibraryTest, TheHostedPageFollowsTheCatalogsAndReportsFolderChanges)
{
    CameraCatalog cameras(spaceStore(), nullptr);
    CameraGroupCatalog groups(spaceStore(), nullptr);
    const auto yard = folders.create("Yard", kCameras, std::nullopt);
    std::optional<QUuid> reported;
    LibraryPageInputs inputs;
    inputs.cameras = &cameras;
    inputs.groups = &groups;
    inputs.folders = &folders;
    inputs.setCurrentFolderID = [&](std::optional<QUuid> id) { reported = id; };
    std::unique_ptr<LibraryPage> page = std::make_unique<CameraLibraryPage>(inputs, nullptr);
    auto* library = qobject_cast<CameraLibraryPage*>(page.get());
    ASSERT_TRUE(library);
    page->show();
    EXPECT_TRUE(library->view()->content().sections[1].cameras.isEmpty());
    ASSERT_TRUE(test::finished(cameras.upsert(camera("Porch"))));
    ASSERT_TRUE(test::waitUntil([&] { return library->view()->content().sections[1].cameras.size() == 1; }));
    library->view()->setCurrentFolderID(yard->id);
    EXPECT_EQ(reported, yard->id);
    page->setCurrentFolderID(std::nullopt);
    EXPECT_EQ(library->view()->currentFolderID(), std::nullopt);
}

// A folder that holds something keeps Delete in its menu, off, with the sentence that says why.
TEST_F(CameraLibraryTest, AFolderThatHoldsSomethingSaysWhyItCannotBeDeleted)
{
    const QString reason = QStringLiteral("Move or delete all items and subfolders before deleting this folder.");
    struct Case {
        const char* what;
        int count;
        bool deletable;
    };
    const Case cases[] = {{"empty", 0, true}, {"one camera", 1, false}, {"cameras and a subfolder", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryFolder folder;
        folder.id = QUuid::createUuid();
        folder.name = QStringLiteral("Yard");
        LibraryFolderCard card(LibraryFolderCardModel{folder, c.count}, {});
        QMenu* menu = card.menuButton()->menu();
        ASSERT_TRUE(menu);
        Q_EMIT menu->aboutToShow();
        QStringList texts;
        QAction* remove = nullptr;
        for (QAction* action : menu->actions()) {
            texts << action->text();
            if (action->text() == u"Delete Empty Folder")
                remove = action;
        }
        ASSERT_TRUE(remove) << texts.join(u'|').toStdString();
        EXPECT_EQ(remove->isEnabled(), c.deletable);
        EXPECT_EQ(remove->toolTip() == reason, !c.deletable);
        EXPECT_EQ(texts.contains(reason), !c.deletable) << texts.join(u'|').toStdString();
        if (!c.deletable) {
            EXPECT_TRUE(menu->toolTipsVisible());
            auto* note = menu->findChild<QLabel*>(QStringLiteral("folderDeleteReason"));
            ASSERT_TRUE(note);
            EXPECT_EQ(note->text(), reason);
        }
    }
}
