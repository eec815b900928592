#include "OrlentisSettings/AutoStartPickerModel.h"
#include "OrlentisSettings/AutoStartPickerView.h"
#include "OrlentisSettings/CapturesSettingsView.h"
#include "OrlentisSettings/MenuBarSettingsView.h"
#include "OrlentisSettings/PlaybackSettingsView.h"
#include "OrlentisSettings/SettingsWorkspaceView.h"

#include "CameraCapture/CaptureFiles.h"
#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryKeys.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/SettingsRowContent.h"
#include "OrlentisDesign/SettingsRowLabel.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspaceSidebar.h"
#include "OrlentisMenuBar/MenuBarExtra.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"
#include "Support/TaskResult.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QFile>
#include <QLineEdit>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

CameraGroupRecord group(const QString& name, const QList<QUuid>& cameras)
{
    CameraGroupRecord record;
    record.id = QUuid::createUuid();
    record.name = name;
    for (const QUuid& camera : cameras) {
        CameraGroupEntry entry;
        entry.cameraID = camera;
        record.entries.append(entry);
    }
    return record;
}

QStringList names(const QList<AutoStartOption>& options)
{
    QStringList list;
    for (const auto& option : options)
        list.append(option.name + QStringLiteral(" | ") + option.detail);
    return list;
}

// A Space's library and settings over a fresh database.
class SettingsPagesTest : public CatalogFixture {
protected:
    void add(const CameraRecord& camera) { ASSERT_TRUE(finished(cameras.upsert(camera))); }
    void add(const CameraGroupRecord& record) { ASSERT_TRUE(finished(groups.upsert(record))); }

    CameraCatalog cameras{spaceStore(), nullptr, clock};
    CameraGroupCatalog groups{spaceStore(), nullptr, clock};
    AutoStartPreferences autoStart{spaceStore()};
    MenuBarPreferences menuBar{store, spaceStore()};
};

TEST_F(SettingsPagesTest, PickerListsGroupsFirstInNameOrderAndSearchesFoldingCaseAndDiacritics)
{
    AutoStartPickerModel picker(autoStart, cameras, groups);
    ASSERT_TRUE(picker.emptyState());
    EXPECT_EQ(picker.emptyState()->title, QStringLiteral("No cameras or groups"));
    EXPECT_EQ(picker.emptyState()->message, QStringLiteral("Add a camera or group to the library, then choose it here."));

    const CameraRecord ten = rtspCamera(QStringLiteral("Camera 10"), QStringLiteral("rtsp://10.0.0.10/live"));
    const CameraRecord two = rtspCamera(QStringLiteral("Camera 2"), QStringLiteral("rtsp://10.0.0.2/live"));
    const CameraRecord porchB = rtspCamera(QStringLiteral("Porch"), QStringLiteral("rtsp://10.0.0.31/live"));
    const CameraRecord porchA = rtspCamera(QStringLiteral("Porch"), QStringLiteral("rtsp://10.0.0.30/live"));
    const CameraRecord elan = rtspCamera(QStringLiteral("\u00C9lan Door"), QStringLiteral("rtsp://10.0.0.40/live"));
    for (const auto& camera : {ten, two, porchB, porchA, elan})
        add(camera);
    add(group(QStringLiteral("Yard"), {ten.id, two.id, elan.id}));
    add(group(QStringLiteral("driveway"), {porchA.id, porchA.id}));

    EXPECT_FALSE(picker.emptyState());
    EXPECT_EQ(names(picker.groupOptions()), (QStringList{"driveway | 1 camera", "Yard | 3 cameras"}));
    EXPECT_EQ(names(picker.cameraOptions()),
              (QStringList{"Camera 2 | rtsp://10.0.0.2/live", "Camera 10 | rtsp://10.0.0.10/live",
                           "\u00C9lan Door | rtsp://10.0.0.40/live", "Porch | rtsp://10.0.0.30/live",
                           "Porch | rtsp://10.0.0.31/live"}))
        << "two cameras of one name are ordered by their address";

    struct Case {
        QString search;
        QStringList groups;
        QStringList cameras;
    };
    const QList<Case> cases{
        {QStringLiteral("elan"), {}, {"\u00C9lan Door | rtsp://10.0.0.40/live"}},
        {QStringLiteral("YARD"), {"Yard | 3 cameras"}, {}},
        {QStringLiteral("3 cameras"), {"Yard | 3 cameras"}, {}},
        {QStringLiteral("10.0.0.3"), {}, {"Porch | rtsp://10.0.0.30/live", "Porch | rtsp://10.0.0.31/live"}},
        {QStringLiteral("  camera 1 \n"), {}, {"Camera 10 | rtsp://10.0.0.10/live"}},
        {QStringLiteral("1 CAMERA"), {"driveway | 1 camera"}, {}},
    };
    for (const auto& c : cases) {
        picker.setSearch(c.search);
        EXPECT_EQ(names(picker.groupOptions()), c.groups) << c.search.toStdString();
        EXPECT_EQ(names(picker.cameraOptions()), c.cameras) << c.search.toStdString();
    }

    // Blanks match everything, yet the clear button shows.
    picker.setSearch(QStringLiteral("   "));
    EXPECT_TRUE(picker.showsClearButton());
    EXPECT_EQ(picker.cameraOptions().size(), 5);
    picker.setSearch(QStringLiteral("nothing like this"));
    ASSERT_TRUE(picker.emptyState());
    EXPECT_EQ(picker.emptyState()->title, QStringLiteral("No matches"));
    EXPECT_EQ(picker.emptyState()->message, QStringLiteral("Try another search or choose a different filter."));
    picker.setSearch({});
    picker.setFilter(AutoStartPickerModel::Filter::groups);
    EXPECT_TRUE(picker.cameraOptions().isEmpty());
    EXPECT_EQ(picker.groupOptions().size(), 2);
}

TEST_F(SettingsPagesTest, PickerWithOnlyGroupsUnderTheCamerasKindHasNoMatches)
{
    add(group(QStringLiteral("Yard"), {}));
    add(group(QStringLiteral("Back"), {}));
    AutoStartPickerModel picker(autoStart, cameras, groups);
    picker.setFilter(AutoStartPickerModel::Filter::cameras);
    ASSERT_TRUE(picker.emptyState());
    EXPECT_EQ(picker.emptyState()->title, QStringLiteral("No matches"));
}

TEST_F(SettingsPagesTest, ChoosingInThePickerStoresTheTargetForTheNextStartAndCloses)
{
    const CameraRecord gate = rtspCamera(QStringLiteral("Gate"));
    add(gate);
    const CameraGroupRecord yard = group(QStringLiteral("Yard"), {gate.id});
    add(yard);
    int dismissed = 0;
    AutoStartPickerView view(autoStart, cameras, groups, [&] { ++dismissed; });
    view.resize(560, 620);
    view.show();

    // The Off entry carries the mark while Auto Start is off.
    auto entries = view.findChildren<QAbstractButton*>(QStringLiteral("auto-start-option"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0)->accessibleName(), QStringLiteral("Off"));
    EXPECT_TRUE(entries.at(0)->property("selectedEntry").toBool());
    EXPECT_EQ(entries.at(1)->accessibleName(), QStringLiteral("Yard")) << "groups come before cameras";

    entries.at(1)->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(autoStart.target(), AutoStartTarget::group(yard.id));
    // Stored in the Space's local tier, where the shell reads it at the next start.
    AutoStartPreferences nextStart(spaceStore());
    EXPECT_EQ(nextStart.target(), AutoStartTarget::group(yard.id));

    // The list follows the stored target; typing filters it and shows the clear button.
    ASSERT_TRUE(waitUntil([&] {
        const auto shown = view.findChildren<QAbstractButton*>(QStringLiteral("auto-start-option"));
        return shown.size() == 3 && shown.at(1)->property("selectedEntry").toBool();
    }));
    EXPECT_FALSE(view.clearButton()->isVisibleTo(&view));
    view.searchField()->setText(QStringLiteral("gat"));
    ASSERT_TRUE(waitUntil([&] { return view.findChildren<QAbstractButton*>(QStringLiteral("auto-start-option")).size() == 2; }));
    EXPECT_TRUE(view.clearButton()->isVisibleTo(&view));

    // A stored target whose group is gone marks no entry.
    ASSERT_TRUE(finished(groups.remove(yard)));
    ASSERT_TRUE(waitUntil([&] {
        for (auto* entry : view.findChildren<QAbstractButton*>(QStringLiteral("auto-start-option"))) {
            if (entry->property("selectedEntry").toBool())
                return false;
        }
        return true;
    }));
}

// A name of 200 characters with nowhere to break a line is shortened in the middle: the rows stay
// as wide as the picker, the marker in view; a screen reader still reads the whole name.
TEST_F(SettingsPagesTest, TheLongestNamesFitThePickersRows)
{
    const QString longest = QStringLiteral("Driveway").repeated(25);
    add(rtspCamera(longest));
    add(group(longest, {}));
    AutoStartPickerView view(autoStart, cameras, groups, [] {});
    view.resize(540, 620);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    const auto entries = view.findChildren<QAbstractButton*>(QStringLiteral("auto-start-option"));
    ASSERT_EQ(entries.size(), 3);
    for (QAbstractButton* entry : entries) {
        SCOPED_TRACE(entry->accessibleName().left(8).toStdString());
        const QRect shown(entry->mapTo(&view, QPoint()), entry->size());
        EXPECT_LE(shown.right(), view.width()) << "a row " << entry->width() << " px wide in a picker of " << view.width();
    }
    EXPECT_EQ(entries.at(1)->accessibleName(), longest);
    EXPECT_EQ(entries.at(2)->accessibleName(), longest);
}

TEST_F(SettingsPagesTest, PlaybackRowDescribesTheStoredTarget)
{
    const CameraRecord gate = rtspCamera(QStringLiteral("Gate"), QStringLiteral("rtsp://10.0.0.5/live"));
    const CameraRecord door = rtspCamera(QStringLiteral("Door"));
    const CameraRecord yard = rtspCamera(QStringLiteral("Yard"));
    const CameraGroupRecord three = group(QStringLiteral("Outside"), {gate.id, door.id, yard.id});
    const CameraGroupRecord twice = group(QStringLiteral("Gate Twice"), {gate.id, gate.id});
    const QList<CameraRecord> library{gate, door, yard};
    const QList<CameraGroupRecord> groupList{three, twice};
    using Selection = PlaybackSettingsView::Selection;
    const QString dot = QStringLiteral(" \u00B7 ");
    EXPECT_EQ(PlaybackSettingsView::selection(std::nullopt, library, groupList),
              (Selection{"Off", "Choose a camera or group", "play.circle"}));
    EXPECT_EQ(PlaybackSettingsView::selection(AutoStartTarget::camera(gate.id), library, groupList),
              (Selection{"Gate", "Camera" + dot + gate.displayEndpoint(), "video"}));
    EXPECT_EQ(PlaybackSettingsView::selection(AutoStartTarget::group(three.id), library, groupList),
              (Selection{"Outside", "Group" + dot + "3 cameras", "square.grid.2x2"}));
    EXPECT_EQ(PlaybackSettingsView::selection(AutoStartTarget::group(twice.id), library, groupList),
              (Selection{"Gate Twice", "Group" + dot + "1 camera", "square.grid.2x2"}));
    EXPECT_EQ(PlaybackSettingsView::selection(AutoStartTarget::camera(QUuid::createUuid()), library, groupList),
              (Selection{"Selection unavailable", "Choose another camera or group, or turn Auto Start off.",
                         "play.circle"}));

    // The page's row follows a new choice and runs the picker action once per click.
    add(gate);
    int chosen = 0;
    PlaybackSettingsView page(autoStart, cameras, groups, [&] { ++chosen; });
    page.resize(800, 500);
    page.show();
    EXPECT_EQ(page.row()->content()->label()->titleLabel()->text(), QStringLiteral("Off"));
    autoStart.setTarget(AutoStartTarget::camera(gate.id));
    ASSERT_TRUE(waitUntil([&] { return page.row()->content()->label()->titleLabel()->text() == QStringLiteral("Gate"); }));
    page.row()->click();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(autoStart.target(), AutoStartTarget::camera(gate.id));
}

TEST_F(SettingsPagesTest, MenuBarSubtitleCountsChosenLibraryCamerasInNumericOrder)
{
    EXPECT_EQ(MenuBarSettingsView::camerasSubtitle(0, 0), QStringLiteral("The cameras the menu bar panel shows."));
    EXPECT_EQ(MenuBarSettingsView::camerasSubtitle(0, 5), QStringLiteral("Choose the cameras the menu bar panel shows."));
    EXPECT_EQ(MenuBarSettingsView::camerasSubtitle(2, 5), QStringLiteral("2 of 5 shown in the menu bar panel."));

    QList<CameraRecord> library;
    for (const char* name : {"Camera 10", "Camera 2", "Attic", "Shed", "Barn"})
        library.append(rtspCamera(QString::fromUtf8(name)));
    for (const auto& camera : library)
        add(camera);
    QStringList sorted;
    for (const auto& camera : MenuBarSettingsView::sortedCameras(library))
        sorted.append(camera.name);
    EXPECT_EQ(sorted, (QStringList{"Attic", "Barn", "Camera 2", "Camera 10", "Shed"}));

    // A stored identifier of a deleted camera is neither counted nor kept once the page shows.
    const QUuid gone = QUuid::createUuid();
    menuBar.setCameraIDs({library.at(0).id, gone, library.at(2).id});
    MenuBarSettingsView page(menuBar, cameras);
    page.resize(800, 700);
    page.show();
    EXPECT_EQ(menuBar.cameraIDs(), (QList<QUuid>{library.at(0).id, library.at(2).id}));
    EXPECT_EQ(page.camerasPanel()->subtitleLabel()->text(), QStringLiteral("2 of 5 shown in the menu bar panel."));
    page.cameraSwitch(library.at(4).id)->click();
    EXPECT_EQ(page.camerasPanel()->subtitleLabel()->text(), QStringLiteral("3 of 5 shown in the menu bar panel."));
}

TEST_F(SettingsPagesTest, MenuBarKeepsTheChoiceWhenTheCatalogLoadFailedOrIsOfAnotherSpace)
{
    const CameraRecord gate = rtspCamera(QStringLiteral("Gate"));
    add(gate);
    menuBar.setCameraIDs({gate.id});

    // The stored cameras value turns unreadable: the load is quarantined and reads as empty.
    storeRaw(sharedKey(LibraryKeys::cameraRecords().baseName()), QByteArray("{not json"));
    finished(cameras.load());
    ASSERT_TRUE(cameras.cameras().isEmpty());
    EXPECT_TRUE(cameras.loadFailed());
    {
        MenuBarSettingsView page(menuBar, cameras);
        page.show();
        EXPECT_EQ(menuBar.cameraIDs(), QList<QUuid>{gate.id}) << "no prune after a failed load";
    }
    MenuBarPreferences reread(store, spaceStore());
    EXPECT_EQ(reread.cameraIDs(), QList<QUuid>{gate.id});

    // A catalog of another Space says nothing about this Space's cameras.
    CameraCatalog other(spaceStore(kOtherCatalogSpace), nullptr, clock);
    EXPECT_FALSE(other.loadFailed());
    EXPECT_FALSE(MenuBarSettingsView::mayPrune(menuBar, other));
    EXPECT_FALSE(MenuBarSettingsView::pruneVanishedCameras(menuBar, other));
    EXPECT_EQ(menuBar.cameraIDs(), QList<QUuid>{gate.id});

    // A readable list again: the choice follows it.
    storeRecords(sharedKey(LibraryKeys::cameraRecords().baseName()), QList<CameraRecord>{});
    finished(cameras.load());
    EXPECT_FALSE(cameras.loadFailed());
    EXPECT_TRUE(MenuBarSettingsView::pruneVanishedCameras(menuBar, cameras));
    EXPECT_TRUE(menuBar.cameraIDs().isEmpty());
}

TEST_F(SettingsPagesTest, TheTraySwitchTurnedOffAndOnShowsTheIconAndStoresTrue)
{
    menuBar.setEnabled(true);
    MenuBarExtra extra(MenuBarExtra::Context{
        .panel = {.preferences = &menuBar,
                  .catalog = &cameras,
                  .uniFiSystemCatalog = nullptr,
                  .settingsRequests = nullptr,
                  .showLibraryWindow = {},
                  .openCameraWindow = {},
                  .makeSession = {}},
        .openSettings = {},
        .quit = {},
        .hostedSpaceReadOnly = [] { return false; },
        .trayAvailable = [] { return true; },
        .windowActions = {},
    });
    ASSERT_TRUE(extra.trayIcon());
    EXPECT_TRUE(extra.trayIcon()->isVisible());
    MenuBarSettingsView page(menuBar, cameras);
    page.show();
    ToggleSwitch* toggle = page.enabledSwitch();
    ASSERT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_FALSE(menuBar.isEnabled());
    EXPECT_FALSE(extra.trayIcon()->isVisible());
    toggle->click();
    EXPECT_TRUE(menuBar.isEnabled());
    EXPECT_TRUE(extra.isInserted());
    EXPECT_TRUE(extra.trayIcon()->isVisible()) << "turning it back on shows the icon at once";
    EXPECT_EQ(db->dataValue(QStringLiteral("Orlentis.menuBar.enabled.v1")), QByteArray("true"));
}

// The Pictures album and the captures folder of the test's own home.
class CapturesPageTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        QFile::remove(picturesRoot());
        QDir(picturesRoot()).removeRecursively();
    }
    static QString picturesRoot() { return temporaryHome() + QStringLiteral("/Pictures"); }
    CaptureAsset stage(const QString& name)
    {
        auto asset = files.stage(CameraSnapshot(QByteArray("jpeg of ") + name.toUtf8(), nimbra::Date::now()), name);
        EXPECT_TRUE(asset);
        return *asset;
    }

    CaptureFiles files{temporaryHome() + QStringLiteral("/captures"),
                       [](const QString&) -> std::expected<std::optional<std::int64_t>, CaptureFailure> {
                           return std::nullopt;
                       }};
    PhotoCaptureLibrary library{files, true, &PhotoCaptureLibrary::requestPictureAccess,
                                &PhotoCaptureLibrary::importPictureAsset};
};

TEST_F(CapturesPageTest, ACaptureRefusedByPicturesWaitsOnThePageAndRetryCopiesIt)
{
    // Pictures is a file, so nothing can be copied into it.
    QDir(picturesRoot()).removeRecursively();
    {
        QFile blocker(picturesRoot());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const CaptureAsset porch = stage(QStringLiteral("Porch"));
    EXPECT_FALSE(runToEnd(library.save(porch)));
    ASSERT_EQ(library.pending().size(), 1u);

    QString bound = QStringLiteral("captures");
    SettingsPageInputs inputs{.section = bound, .setSection = [&](const QString& s) { bound = s; }, .onChooseAutoStart = {}};
    QList<QUrl> opened;
    SettingsWorkspaceView workspace(inputs, {.captures = &library, .openURL = [&](const QUrl& url) { opened.append(url); }});
    workspace.resize(1000, 700);
    workspace.show();
    const auto capturesCount = [&]() -> std::optional<int> {
        for (const auto& item : workspace.navigationItems()) {
            if (item.id.toInt() == static_cast<int>(SettingsSection::captures))
                return item.count;
        }
        return std::nullopt;
    };
    EXPECT_EQ(capturesCount(), 1);
    auto* page = qobject_cast<CapturesSettingsView*>(workspace.sectionPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->rows().size() == 1; }));
    CaptureRow* row = page->rows().front();
    EXPECT_EQ(row->label()->titleLabel()->text(), QStringLiteral("Porch"));
    EXPECT_TRUE(row->label()->detailLabel()->text().startsWith(QStringLiteral("Snapshot \u00B7 ")));
    auto* message = page->findChild<QWidget*>(QStringLiteral("captures.message"));
    ASSERT_TRUE(message);

    // The page names the folder the files are in, not Pictures.
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Snapshots and recordings go to Pictures/Orlentis. Any that could not be "
                                              "copied there wait here.")))
        << texts.join(u'|').toStdString();

    // "Open Pictures/Orlentis" makes the album and opens it.
    QFile::remove(picturesRoot());
    auto* open = page->findChild<WorkspaceButton*>(QStringLiteral("captures.openPictures"));
    ASSERT_TRUE(open);
    open->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(PhotoCaptureLibrary::picturesFolder()));
    EXPECT_TRUE(QFileInfo(PhotoCaptureLibrary::picturesFolder()).isDir());

    // With the folder writable again, Retry copies the capture there and the count drops to 0.
    row->button()->click();
    ASSERT_TRUE(waitUntil([&] { return library.pending().empty() && library.savingCount() == 0; }, 10000));
    EXPECT_EQ(QDir(PhotoCaptureLibrary::picturesFolder()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(capturesCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("captures.empty")) != nullptr; }));
    EXPECT_EQ(library.message(), QStringLiteral("Saved Porch to Pictures/Orlentis."));
}

TEST_F(SettingsPagesTest, EverySectionOpensItsPageAndOurAppsFollowsTheOffer)
{
    const std::optional<QString> unavailable = QStringLiteral("These settings are not available yet.");
    CaptureFiles files(temporaryHome() + QStringLiteral("/captures-workspace"));
    PhotoCaptureLibrary library(files, true, &PhotoCaptureLibrary::requestPictureAccess,
                                &PhotoCaptureLibrary::importPictureAsset);
    bool offered = false;
    int prepared = 0;
    QString bound = QStringLiteral("ourApps");
    SettingsPageInputs inputs{.section = bound, .setSection = [&](const QString& s) { bound = s; }, .onChooseAutoStart = {}};
    const auto pane = [](const QString& name) {
        return [name] {
            auto* widget = new QWidget;
            widget->setObjectName(name);
            return widget;
        };
    };
    SettingsWorkspaceView workspace(inputs, {.autoStart = &autoStart,
                                             .cameras = &cameras,
                                             .groups = &groups,
                                             .menuBar = &menuBar,
                                             .captures = &library,
                                             .supportPage = pane(QStringLiteral("support-pane")),
                                             .ourAppsPage = pane(QStringLiteral("our-apps-pane")),
                                             .showsOurApps = [&] { return offered; },
                                             .prepareOurApps = [&] { ++prepared; }});
    workspace.resize(1000, 700);
    workspace.show();
    EXPECT_EQ(prepared, 1);

    // Not offered: six entries, and a bound "Our Apps" shows Support, marked as selected.
    EXPECT_EQ(workspace.navigationItems().size(), 6);
    EXPECT_EQ(workspace.shownSection(), SettingsSection::support);
    EXPECT_EQ(workspace.sectionPage()->objectName(), QStringLiteral("support-pane"));
    offered = true;
    workspace.ourAppsOfferChanged();
    EXPECT_EQ(prepared, 2);
    EXPECT_EQ(workspace.navigationItems().size(), 7);
    EXPECT_EQ(workspace.navigationItems().last().title, QStringLiteral("Our Apps"));
    EXPECT_EQ(workspace.shownSection(), SettingsSection::ourApps);
    EXPECT_EQ(workspace.sectionPage()->objectName(), QStringLiteral("our-apps-pane"));
    ASSERT_TRUE(waitUntil([&] { return workspace.sidebar()->rows().size() == 7; }));

    const QMap<QString, QString> pages{{"playback", "settings.playback"}, {"menuBar", "settings.menuBar"},
                                       {"captures", "settings.captures"}, {"support", "support-pane"},
                                       {"ourApps", "our-apps-pane"},        {"account", "settings.account"}};
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        workspace.showSection(it.key());
        EXPECT_EQ(workspace.sectionPage()->objectName(), it.value()) << it.key().toStdString();
        bool notAvailable = false;
        for (auto* label : workspace.sectionPage()->findChildren<QLabel*>())
            notAvailable = notAvailable || label->text() == *unavailable;
        EXPECT_EQ(notAvailable, it.key() == u"account") << it.key().toStdString() << ": only the account pane waits";
    }
}

} // namespace
