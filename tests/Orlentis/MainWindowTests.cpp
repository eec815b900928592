#include "Orlentis/CameraHomeView.h"
#include "Orlentis/MainWindowModel.h"
#include "Orlentis/WorkspaceConfirmations.h"
#include "OrlentisEditorUI/RevealingPasswordTextField.h"
#include "OrlentisLibrary/CameraGroupEditorView.h"
#include "OrlentisShellSeams/SettingsRequests.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/LibraryKeys.h"
#include "Orlentis/AutoStartController.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"

#include "PlaceholderWorkspacePages.h"
#include "Support/SettingsFileConditions.h"
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

const QUuid kCamA = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid kCamB = QUuid::fromString(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid kCamC = QUuid::fromString(u"CCCCCCCC-0000-4000-8000-000000000003");

CameraRecord camera(const QUuid& id, const QString& name)
{
    CameraRecord record;
    record.id = id;
    record.name = name;
    record.endpoint = QStringLiteral("rtsp://127.0.0.1:8554/") + name;
    return record;
}

// An editor page whose unsaved flag the test sets.
class FakeEditorPage final : public HostedPage {
public:
    using HostedPage::HostedPage;
    bool hasUnsavedChanges() const override { return unsaved; }
    void setUnsaved(bool value)
    {
        unsaved = value;
        Q_EMIT unsavedChangesChanged(value);
    }
    bool unsaved = false;
};

class FakeOffers final : public LanSyncOfferSource {
public:
    std::optional<LANSyncIncomingOffer> pendingOffer() const override { return offer; }
    void accept(const QUuid& id) override { accepted.append(id); }
    void decline(const QUuid& id) override { declined.append(id); }
    void setOffer(std::optional<LANSyncIncomingOffer> value)
    {
        offer = std::move(value);
        Q_EMIT pendingOfferChanged();
    }
    std::optional<LANSyncIncomingOffer> offer;
    QList<QUuid> accepted, declined;
};

class MainWindowTest : public test::CatalogFixture {
protected:
    void SetUp() override
    {
        cameras = std::make_unique<CameraCatalog>(spaceStore(), &cameraSnapshots, clock);
        groups = std::make_unique<CameraGroupCatalog>(spaceStore(), &groupSnapshots, clock);
        folders = std::make_unique<LibraryFolderCatalog>(spaceStore());
        preferences = std::make_unique<AutoStartPreferences>(spaceStore());
    }
    void TearDown() override
    {
        delete window.data();
        CatalogFixture::TearDown();
    }

    MainWindowModel::Context modelContext()
    {
        return MainWindowModel::Context{
            .cameras = cameras.get(),
            .groups = groups.get(),
            .folders = folders.get(),
            .autoStart = &autoStart,
            .autoStartPreferences = preferences.get(),
            .settingsRequests = &settingsRequests,
            .offers = &offers,
            .scheduler = scheduler,
            .openWindow = [this](const LaunchTarget& target) { opened.append(target); },
            .refreshLibrary = {},
            .deleteCamera = {},
        };
    }

    CameraHomeView* makeWindow()
    {
        CameraHomeView::Context context;
        context.model = modelContext();
        context.pages = test::placeholderWorkspacePages();
        context.automations.catalog = automationsCatalog;
        context.pages.cameraEditor = [this](const CameraEditorPageInputs& inputs, QWidget* parent) -> HostedPage* {
            editorInputs = inputs;
            auto* page = new FakeEditorPage(parent);
            editor = page;
            return page;
        };
        window = new CameraHomeView(std::move(context));
        window->show();
        return window;
    }

    void addCameras()
    {
        test::finished(cameras->upsert(camera(kCamA, QStringLiteral("Porch"))));
        test::finished(cameras->upsert(camera(kCamB, QStringLiteral("Drive"))));
        test::finished(cameras->upsert(camera(kCamC, QStringLiteral("Yard"))));
    }

    CameraSnapshotStore cameraSnapshots{test::temporaryHome() + "/cache/Orlentis/CameraSnapshots"};
    CameraSnapshotStore groupSnapshots{test::temporaryHome() + "/cache/Orlentis/GroupSnapshots"};
    std::unique_ptr<CameraCatalog> cameras;
    std::unique_ptr<CameraGroupCatalog> groups;
    std::unique_ptr<LibraryFolderCatalog> folders;
    std::unique_ptr<AutoStartPreferences> preferences;
    AutoStartController autoStart;
    SettingsRequests settingsRequests;
    FakeOffers offers;
    std::shared_ptr<ManualLANSyncScheduler> scheduler = std::make_shared<ManualLANSyncScheduler>();
    QList<LaunchTarget> opened;
    CameraAutomationCatalog* automationsCatalog = nullptr;
    QPointer<CameraHomeView> window;
    QPointer<FakeEditorPage> editor;
    CameraEditorPageInputs editorInputs;
};

QMessageBox* alertNamed(CameraHomeView* window, const char* name)
{
    QMessageBox* box = window->alert();
    return box && box->objectName() == QLatin1String(name) ? box : nullptr;
}

void press(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == title) {
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << title.toStdString();
}

TEST_F(MainWindowTest, UnsavedEditorHoldsBackASwitchAndTheWindowClose)
{
    auto* view = makeWindow();
    view->model().openCameraEditor(CameraEditorPage{});
    ASSERT_TRUE(editor);
    editor->setUnsaved(true);

    view->picker()->button(static_cast<int>(MainWorkspace::settings))->click();
    ASSERT_TRUE(alertNamed(view, "discard-alert"));
    EXPECT_EQ(view->model().workspace(), MainWorkspace::cameras);
    EXPECT_TRUE(view->picker()->button(static_cast<int>(MainWorkspace::cameras))->isChecked())
        << "the picker stays on Cameras";

    press(alertNamed(view, "discard-alert"), QStringLiteral("Keep Editing"));
    EXPECT_TRUE(editor) << "Keep Editing keeps the editor";
    EXPECT_FALSE(view->model().isDiscardAlertShown());

    view->picker()->button(static_cast<int>(MainWorkspace::settings))->click();
    press(alertNamed(view, "discard-alert"), QStringLiteral("Discard Changes"));
    EXPECT_EQ(view->model().workspace(), MainWorkspace::settings);
    EXPECT_EQ(view->currentPage()->objectName(), QStringLiteral("settings-page"));
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor) << "the discarded editor is destroyed";

    // The window's close is held the same way.
    view->model().selectWorkspace(MainWorkspace::cameras);
    view->model().openCameraEditor(CameraEditorPage{});
    editor->setUnsaved(true);
    EXPECT_FALSE(view->close());
    EXPECT_TRUE(view->isVisible());
    ASSERT_TRUE(alertNamed(view, "discard-alert"));
    press(alertNamed(view, "discard-alert"), QStringLiteral("Discard Changes"));
    EXPECT_TRUE(test::waitUntil([&] { return !window; })) << "discarding closes the window";
}

TEST_F(MainWindowTest, ClosingTheEditorAfterASaveForcesItClosed)
{
    auto* view = makeWindow();
    view->model().openCameraEditor(CameraEditorPage{});
    editor->setUnsaved(true);
    editorInputs.onClose(false);
    EXPECT_TRUE(view->model().pendingEditorClose()) << "Cancel with edits asks first";
    view->model().keepEditing();
    editorInputs.onClose(true);
    EXPECT_FALSE(view->model().cameraEditor()) << "after a save the page closes without asking";
    EXPECT_FALSE(view->model().isDiscardAlertShown());
}

TEST_F(MainWindowTest, AddCameraOutsideCamerasSwitchesThroughTheGuard)
{
    auto* view = makeWindow();
    view->model().selectWorkspace(MainWorkspace::automations);
    QApplication::setActiveWindow(view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(view->model().workspace(), MainWorkspace::cameras);
    ASSERT_TRUE(view->model().cameraEditor());
    EXPECT_EQ(view->model().cameraEditor()->identity(), QStringLiteral("add"));
    EXPECT_TRUE(editor);
    QTest::qWait(10); // the toolbar lays out its widgets on its next pass
    EXPECT_FALSE(view->addMenuButton()->isVisible()) << "no add menu while the editor page is open";

    // With an unsaved page in Automations, the switch waits for the discard.
    auto* model = new MainWindowModel(modelContext(), view);
    model->selectWorkspace(MainWorkspace::settings);
    model->setHasUnsavedChanges(true);
    model->addCamera();
    EXPECT_EQ(model->workspace(), MainWorkspace::settings);
    EXPECT_FALSE(model->cameraEditor());
    model->discardChanges();
    EXPECT_EQ(model->workspace(), MainWorkspace::cameras);
    EXPECT_TRUE(model->cameraEditor());
}

// The workspace picker stays where it is when a switch hides the Add button.
TEST_F(MainWindowTest, TheWorkspacePickerStaysPutAcrossWorkspaces)
{
    auto* view = makeWindow();
    view->resize(1100, 700);
    view->show();
    auto* picker = view->findChild<QWidget*>(QStringLiteral("main-workspace-picker"));
    ASSERT_TRUE(picker);
    const auto place = [&] {
        QTest::qWait(10); // the toolbar lays out its widgets on its next pass
        return picker->mapTo(view, QPoint(0, 0));
    };
    const QPoint cameras = place();
    for (const MainWorkspace workspace : {MainWorkspace::automations, MainWorkspace::settings, MainWorkspace::cameras}) {
        view->picker()->button(static_cast<int>(workspace))->click();
        EXPECT_EQ(place(), cameras) << static_cast<int>(workspace);
    }
    EXPECT_TRUE(view->addMenuButton()->isVisible());
}

// At its narrowest, on every page (the editor's column takes any width), the window keeps the
// workspace picker and Add in the toolbar instead of folding them behind its extension button.
TEST_F(MainWindowTest, TheNarrowestWindowKeepsTheWholeToolbar)
{
    auto* view = makeWindow();
    auto* toolbar = view->findChild<QToolBar*>(QStringLiteral("main-toolbar"));
    ASSERT_TRUE(toolbar);
    const auto folded = [&] {
        QTest::qWait(10); // the toolbar lays out its widgets on its next pass
        QStringList hidden;
        for (QAbstractButton* button : view->picker()->buttons()) {
            if (!button->isVisible())
                hidden.append(button->text());
        }
        // Add shows in the library only; elsewhere it keeps its room.
        if (view->model().workspace() == MainWorkspace::cameras && !editor && !view->addMenuButton()->isVisible())
            hidden.append(view->addMenuButton()->text());
        if (auto* extension = toolbar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button")); extension && extension->isVisible())
            hidden.append(QStringLiteral("(extension button shown)"));
        return hidden.join(u", ");
    };
    const auto narrowest = [&] {
        view->resize(120, 500);
        QApplication::processEvents();
        view->resize(120, 500);
    };
    for (const MainWorkspace workspace : {MainWorkspace::cameras, MainWorkspace::automations, MainWorkspace::settings}) {
        SCOPED_TRACE(static_cast<int>(workspace));
        view->picker()->button(static_cast<int>(workspace))->click();
        narrowest();
        EXPECT_EQ(folded().toStdString(), "") << "at width " << view->width();
    }
    view->picker()->button(static_cast<int>(MainWorkspace::cameras))->click();
    view->model().openCameraEditor(CameraEditorPage{});
    ASSERT_TRUE(editor);
    narrowest();
    EXPECT_EQ(folded().toStdString(), "") << "at width " << view->width();
    EXPECT_GE(view->width(), toolbar->sizeHint().width());
}

TEST_F(MainWindowTest, TheWindowOpensWithinTheScreenAndARoomDisplayFillsIt)
{
    auto* view = makeWindow();
    const QRect available = view->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(view->frameGeometry()))
        << view->frameGeometry().width() << "x" << view->frameGeometry().height() << " on " << available.width() << "x"
        << available.height();

    view->setManagedViewer(new QWidget);
    EXPECT_TRUE(view->isFullScreen());
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    QTest::keyClick(view, Qt::Key_F11);
    EXPECT_FALSE(view->isFullScreen()) << "F11 gives the screen back";
    QTest::keyClick(view, Qt::Key_F11);
    EXPECT_TRUE(view->isFullScreen());
    view->setManagedViewer(nullptr);
    EXPECT_FALSE(view->isFullScreen()) << "the workspace gets its window back";
}

TEST_F(MainWindowTest, PlayPressesOpenOneWindowAfterTheLaunchDelay)
{
    MainWindowModel model(modelContext());
    autoStart.scenePhaseChanged(ScenePhase::active, AutoStartController::TimePoint(1h));
    ASSERT_TRUE(autoStart.requestID());
    model.playCamera(camera(kCamA, QStringLiteral("Porch")));
    EXPECT_FALSE(autoStart.requestID()) << "a play press clears the pending Auto Start request";
    scheduler->advance(50ms);
    CameraGroupRecord group;
    group.id = kCamA;
    model.playGroup(group);
    scheduler->advance(69ms);
    EXPECT_TRUE(opened.isEmpty());
    scheduler->advance(1ms);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], (LaunchTarget{LaunchTarget::Kind::camera, kCamA}));
    EXPECT_TRUE(model.launchingTarget());
    scheduler->advance(80ms);
    EXPECT_FALSE(model.launchingTarget()) << "the feedback clears 200 ms after the press";
    EXPECT_NE((LaunchTarget{LaunchTarget::Kind::camera, kCamA}), (LaunchTarget{LaunchTarget::Kind::group, kCamA}));

    // A target cleared during the first 120 ms opens nothing.
    model.playCamera(camera(kCamB, QStringLiteral("Drive")));
    model.setLaunchingTarget(std::nullopt);
    scheduler->advance(500ms);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(MainWindowTest, AutoStartWaitsForTheSheetAndOnlyTheNewestRequestOpens)
{
    test::finished(cameras->upsert(camera(kCamA, QStringLiteral("Porch"))));
    preferences->setTarget(AutoStartTarget{AutoStartTarget::Kind::camera, kCamA});
    MainWindowModel model(modelContext());
    model.presentSheet(Sheet{Sheet::Kind::addGroup, std::nullopt});
    model.viewShown();
    autoStart.scenePhaseChanged(ScenePhase::active, AutoStartController::TimePoint(1h));
    scheduler->advance(1s);
    EXPECT_TRUE(opened.isEmpty()) << "nothing opens while a sheet is shown";
    model.dismissSheet();
    scheduler->advance(299ms);
    EXPECT_TRUE(opened.isEmpty());
    scheduler->advance(1ms);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_FALSE(autoStart.requestID()) << "the request is consumed";

    // A replaced request: only the newer one opens, once.
    autoStart.scenePhaseChanged(ScenePhase::background, AutoStartController::TimePoint(2h));
    autoStart.scenePhaseChanged(ScenePhase::active, AutoStartController::TimePoint(3h));
    const auto first = autoStart.requestID();
    ASSERT_TRUE(first);
    scheduler->advance(200ms);
    autoStart.scenePhaseChanged(ScenePhase::background, AutoStartController::TimePoint(4h));
    autoStart.scenePhaseChanged(ScenePhase::active, AutoStartController::TimePoint(5h));
    ASSERT_NE(autoStart.requestID(), first);
    scheduler->advance(200ms);
    EXPECT_EQ(opened.size(), 1) << "the older request was cancelled";
    scheduler->advance(100ms);
    EXPECT_EQ(opened.size(), 2);
    scheduler->advance(1s);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(MainWindowTest, SettingsRequestsAndRefreshes)
{
    settingsRequests.setPending(SettingsRequests::Request{.section = QStringLiteral("lanSync")});
    int refreshes = 0;
    auto context = modelContext();
    bool release = false;
    context.refreshLibrary = [&]() -> QCoro::Task<void> {
        ++refreshes;
        while (!release)
            co_await QCoro::sleepFor(5ms);
    };
    MainWindowModel model(context);
    EXPECT_EQ(model.workspace(), MainWorkspace::cameras) << "a request waits for the window to show";
    model.viewShown();
    EXPECT_EQ(model.workspace(), MainWorkspace::settings);
    EXPECT_EQ(model.settingsSection(), QStringLiteral("lanSync"));
    EXPECT_FALSE(settingsRequests.pending());

    model.refresh();
    model.refresh();
    EXPECT_TRUE(model.isRefreshing());
    EXPECT_EQ(refreshes, 1) << "refreshes never overlap";
    release = true;
    EXPECT_TRUE(test::waitUntil([&] { return !model.isRefreshing(); }));
    model.refresh();
    EXPECT_EQ(refreshes, 2);
    EXPECT_TRUE(test::waitUntil([&] { return !model.isRefreshing(); }));
}

TEST_F(MainWindowTest, NewItemsLandInTheOpenFolderOfTheirKind)
{
    auto groupFolder = folders->create(QStringLiteral("Mosaics"), LibraryItemKind::groups, std::nullopt);
    ASSERT_TRUE(groupFolder);
    MainWindowModel model(modelContext());
    model.setCurrentFolderID(groupFolder->id);
    model.handleSavedCamera(kCamA, CameraEditorPage{});
    EXPECT_FALSE(folders->folderID(kCamA, LibraryItemKind::cameras)) << "a camera never goes into a group folder";
    model.placeNewItem(kCamB, LibraryItemKind::groups);
    EXPECT_EQ(folders->folderID(kCamB, LibraryItemKind::groups), groupFolder->id);

    ManagedSpaceWriteLock::engage(test::kCatalogSpace);
    model.placeNewItem(kCamC, LibraryItemKind::groups);
    ASSERT_TRUE(model.folderError());
    EXPECT_EQ(*model.folderError(),
              QStringLiteral("This Space is managed by your organization and cannot be changed on this device."));

    // A full disk: what could not be done, in the person's words, without the store's key.
    ManagedSpaceWriteLock::engage(std::nullopt);
    model.clearFolderError();
    test::fillToLimit(*db, {spaceStore().shared(LibraryKeys::libraryFolders()).name});
    model.placeNewItem(QUuid::createUuid(), LibraryItemKind::groups);
    ASSERT_TRUE(model.folderError());
    EXPECT_EQ(*model.folderError(), QStringLiteral("The group could not be moved into this folder: the disk is full."));
}

TEST_F(MainWindowTest, OfferTextsAreExact)
{
    LANSyncDevice sender;
    sender.name = QStringLiteral("<b>Ana</b>'s laptop");
    sender.model = QStringLiteral("Unknown9,9");
    const LANSyncIncomingOffer offer{.id = QUuid::createUuid(),
                                     .sender = sender,
                                     .verificationCode = QStringLiteral("4821"),
                                     .receivedAt = {},
                                     .senderDistinctName = {}};
    const QString tail =
        QStringLiteral(" The configuration on this device now is kept, and can be restored from LAN Sync in Settings.");
    const QString head = QStringLiteral("<b>Ana</b>'s laptop (") + LANSyncDevice::kind(offer.sender.model, {})
        + QStringLiteral(") wants to replace everything in this device's library with its own. Both devices show the "
                         "code 4821.");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SpaceConfigurationOrigin origin;
    origin.senderName = QStringLiteral("Office Mac");
    origin.receivedAt = nimbra::Date::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
    const struct {
        const char* name;
        LocalConfigurationState local;
        QString expected;
    } cases[] = {
        {"never received", {}, head + tail},
        {"received, unchanged", {origin, false}, head + tail},
        {"received and changed", {origin, true},
         head + QStringLiteral(" The configuration here has changed since Office Mac sent it on Mar 5, 2026.") + tail},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(WorkspaceConfirmations::offerMessage(offer, testCase.local), testCase.expected) << testCase.name;
    EXPECT_EQ(WorkspaceConfirmations::deleteCameraMessage(QStringLiteral("Porch "), 0),
              QStringLiteral("Delete Porch ? This cannot be undone."));
    EXPECT_EQ(WorkspaceConfirmations::deleteCameraMessage(QStringLiteral("Porch"), 1),
              QStringLiteral("Delete Porch? This cannot be undone. It has 1 automation, which stays in Automations "
                             "under \u201CRemoved camera\u201D until you delete it."));
    EXPECT_EQ(WorkspaceConfirmations::deleteCameraMessage(QStringLiteral("Porch"), 3),
              QStringLiteral("Delete Porch? This cannot be undone. It has 3 automations, which stay in Automations "
                             "under \u201CRemoved camera\u201D until you delete them."));
    EXPECT_EQ(WorkspaceConfirmations::deleteGroupMessage(QStringLiteral("All")),
              QStringLiteral("Delete All? Its cameras will remain in your library."));
}

TEST_F(MainWindowTest, ReplaceAnswersOnlyTheOfferShown)
{
    auto* view = makeWindow();
    const auto offerFrom = [](const QString& name, const QString& code) {
        LANSyncDevice sender;
        sender.name = name;
        return LANSyncIncomingOffer{.id = QUuid::createUuid(), .sender = sender, .verificationCode = code, .receivedAt = {},
                                    .senderDistinctName = {}};
    };
    const LANSyncIncomingOffer a = offerFrom(QStringLiteral("<i>A</i>"), QStringLiteral("1111"));
    const LANSyncIncomingOffer b = offerFrom(QStringLiteral("B"), QStringLiteral("2222"));
    offers.setOffer(a);
    QMessageBox* first = alertNamed(view, "offer-alert");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textFormat(), Qt::PlainText);
    EXPECT_TRUE(first->informativeText().startsWith(QStringLiteral("<i>A</i> (")));
    QPointer<QMessageBox> firstAlert(first);
    offers.setOffer(b);
    EXPECT_TRUE(test::waitUntil([&] { return !firstAlert || !firstAlert->isVisible(); })) << "A's alert closes";
    QMessageBox* second = alertNamed(view, "offer-alert");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->informativeText().contains(QStringLiteral("2222")));
    press(second, QStringLiteral("Replace"));
    EXPECT_EQ(offers.accepted, QList<QUuid>{b.id});
    EXPECT_TRUE(offers.declined.isEmpty()) << "closing A's alert answered nothing";
}

TEST_F(MainWindowTest, DeletionConfirmationsActOnTheirRecord)
{
    addCameras();
    // The camera's delete question counts its automations (only its own).
    CameraAutomationCatalog automations(spaceStore());
    for (const QUuid& cameraID : {kCamA, kCamA, kCamB})
        ASSERT_TRUE(automations.upsertRule(CameraEventRule(QUuid::createUuid(), cameraID, QStringLiteral("motion"),
                                                           QStringLiteral("Motion"))));
    automationsCatalog = &automations;
    auto* porch = makeWindow();
    porch->model().askToDeleteCamera(camera(kCamA, QStringLiteral("Porch")));
    ASSERT_TRUE(alertNamed(porch, "delete-camera-alert"));
    EXPECT_EQ(alertNamed(porch, "delete-camera-alert")->informativeText(),
              WorkspaceConfirmations::deleteCameraMessage(QStringLiteral("Porch"), 2));
    press(alertNamed(porch, "delete-camera-alert"), QStringLiteral("Cancel"));
    EXPECT_EQ(cameras->cameras().size(), 3);
    delete window.data();
    automationsCatalog = nullptr;

    CameraGroupRecord group = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Front"),
                                                      CameraGroupLayoutMode::automatic, 1, {}, {}, {});
    group.setCameraIDs({kCamA});
    test::finished(groups->upsert(group));
    auto* view = makeWindow();
    view->model().askToDeleteGroup(group);
    QMessageBox* box = alertNamed(view, "delete-group-alert");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(view->model().groupPendingDeletion());
    EXPECT_TRUE(groups->group(group.id));

    view->model().askToDeleteGroup(group);
    press(alertNamed(view, "delete-group-alert"), QStringLiteral("Delete"));
    EXPECT_TRUE(test::waitUntil([&] { return !groups->group(group.id); }));
    EXPECT_EQ(cameras->cameras().size(), 3) << "the group's cameras stay";
}

// --- Group editor on the real catalog --------------------------------------------------------

class GroupEditorTest : public MainWindowTest {};

TEST_F(GroupEditorTest, AnEditKeepsEntriesAndAppendsNewCamerasInListOrder)
{
    addCameras();
    CameraGroupRecord group = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Front"),
                                                      CameraGroupLayoutMode::custom, 2, {}, {}, {});
    group.entries = {CameraGroupEntry::make(QUuid::createUuid(), kCamC, 3, true),
                     CameraGroupEntry::make(QUuid::createUuid(), kCamA, 2, false)};
    test::finished(groups->upsert(group));

    CameraGroupEditorView editor(*groups, cameras->cameras(), group, {});
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Edit Group"));
    EXPECT_EQ(editor.selectionDetail(camera(kCamC, {})), QStringLiteral("Scale 3 | Audio On"));
    EXPECT_FALSE(editor.selectionDetail(camera(kCamB, {})));
    editor.toggleSelection(kCamB);
    EXPECT_FALSE(editor.selectionDetail(camera(kCamB, {}))) << "a camera chosen now has no settings line";
    // A mosaic edit made while the sheet is open survives the save.
    test::finished(groups->update(group.id, [](CameraGroupRecord& record) { record.groupScale = 3; }));
    editor.setName(QStringLiteral("  Front  door "));
    editor.saveButton()->click();
    EXPECT_TRUE(test::waitUntil([&] { return editor.result() == QDialog::Accepted; }));

    const auto saved = groups->group(group.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, QStringLiteral("Front  door"));
    EXPECT_EQ(saved->layoutMode, CameraGroupLayoutMode::custom);
    EXPECT_EQ(saved->groupScale, 3);
    ASSERT_EQ(saved->entries.size(), 3);
    EXPECT_EQ(saved->entries[0], group.entries[0]);
    EXPECT_EQ(saved->entries[1], group.entries[1]);
    EXPECT_EQ(saved->entries[2].cameraID, kCamB);
    EXPECT_EQ(saved->entries[2].tileScale, 1);
    EXPECT_FALSE(saved->entries[2].audioPlaybackEnabled);
}

TEST_F(GroupEditorTest, ADoubleSaveCreatesOneGroup)
{
    addCameras();
    QList<QUuid> saved;
    CameraGroupEditorView editor(*groups, cameras->cameras(), std::nullopt,
                                 [&](const QUuid& id) { saved.append(id); });
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Add Group"));
    EXPECT_GE(editor.name().split(u' ').size(), 3) << "a random adjective, colour and animal (some animals are two words)";
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    editor.toggleSelection(kCamB);
    editor.toggleSelection(kCamA);
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    editor.setName(QStringLiteral(" \t\n"));
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    editor.setName(QStringLiteral("Side"));
    editor.save();
    EXPECT_FALSE(editor.saveButton()->isEnabled()) << "Save is off while the save runs";
    editor.save();
    EXPECT_TRUE(test::waitUntil([&] { return editor.result() == QDialog::Accepted; }));
    QTest::qWait(50);
    ASSERT_EQ(groups->groups().size(), 1);
    EXPECT_EQ(saved, QList<QUuid>{groups->groups()[0].id});
    EXPECT_EQ(groups->groups()[0].layoutMode, CameraGroupLayoutMode::automatic);
    EXPECT_EQ(groups->groups()[0].groupScale, 1);
    QList<QUuid> members;
    for (const auto& entry : groups->groups()[0].entries)
        members.append(entry.cameraID);
    QList<QUuid> listOrder;
    for (const auto& record : cameras->cameras())
        if (record.id != kCamC)
            listOrder.append(record.id);
    EXPECT_EQ(members, listOrder) << "camera-list order";
}

TEST_F(GroupEditorTest, FailuresKeepTheSheetOpen)
{
    addCameras();
    CameraGroupRecord group = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Front"),
                                                      CameraGroupLayoutMode::automatic, 1, {}, {}, {});
    group.setCameraIDs({kCamA});
    test::finished(groups->upsert(group));

    int savedCalls = 0;
    {
        CameraGroupEditorView editor(*groups, cameras->cameras(), group, [&](const QUuid&) { ++savedCalls; });
        ManagedSpaceWriteLock::engage(test::kCatalogSpace);
        editor.show();
        editor.saveButton()->click();
        EXPECT_TRUE(test::waitUntil([&] { return !editor.errorText().isEmpty(); }));
        EXPECT_EQ(editor.errorText(),
                  QStringLiteral("This Space is managed by your organization and cannot be changed on this device."));
        EXPECT_TRUE(editor.isVisible());
        EXPECT_TRUE(editor.saveButton()->isEnabled()) << "the person can try again";
        ManagedSpaceWriteLock::engage(std::nullopt);
    }
    {
        CameraGroupEditorView editor(*groups, cameras->cameras(), group, [&](const QUuid&) { ++savedCalls; });
        editor.show();
        test::finished(groups->remove(group));
        editor.saveButton()->click();
        EXPECT_EQ(editor.errorText(), QStringLiteral("This group no longer exists."));
        QTest::qWait(50);
        EXPECT_TRUE(groups->groups().isEmpty()) << "a deleted group is not created again";
        EXPECT_TRUE(editor.isVisible());
    }
    EXPECT_EQ(savedCalls, 0);
}

TEST(RevealingPasswordFieldTest, StartsConcealedAndKeepsTextAndFocus)
{
    QWidget host;
    auto* other = new QLineEdit(&host);
    auto* field = new RevealingPasswordField(QStringLiteral("Password"), &host);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    EXPECT_EQ(field->field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->revealButton()->accessibleName(), QStringLiteral("Show Password"));
    EXPECT_TRUE(field->field()->inputMethodHints() & Qt::ImhSensitiveData);
    field->field()->setFocus();
    field->setText(QStringLiteral("s3cret"));
    field->toggleRevealed();
    EXPECT_EQ(field->field()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field->revealButton()->toolTip(), QStringLiteral("Hide Password"));
    EXPECT_EQ(field->text(), QStringLiteral("s3cret"));
    QTest::qWait(10);
    EXPECT_TRUE(field->field()->hasFocus()) << "the field keeps the focus it had";
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    field->toggleRevealed();
    QTest::qWait(10);
    EXPECT_FALSE(field->field()->hasFocus()) << "the focus stays where it was";
    EXPECT_EQ(field->field()->echoMode(), QLineEdit::Password);
}

} // namespace
