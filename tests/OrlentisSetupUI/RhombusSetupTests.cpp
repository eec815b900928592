#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisSetupUI/RhombusDiscoveryView.h"
#include "OrlentisSetupUI/RhombusOrganizationEditorView.h"
#include "SetupTestSupport.h"
#include "RhombusTestService.h"
#include "Support/LogCapture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// The client's error as every page shows it: its description, case prefix included.
const QString kRejected =
    QStringLiteral("Authentication failed: Rhombus rejected the API key. Check the key and its permissions in the Rhombus Console.");

// Each organization has a key of its own: the catalog takes two with one key for the same one.
RhombusOrganizationRecord organization(const QString& name, const QString& key = {})
{
    return RhombusOrganizationRecord::make(QUuid::createUuidV5(QUuid(), name), name,
                                           key.isEmpty() ? QStringLiteral("key-") + name : key, RhombusRegion::unitedStates,
                                           std::nullopt, {}, {});
}

RhombusCameraCandidate candidate(const RhombusOrganizationRecord& org, const QString& uuid, const QString& name,
                                 bool connected = true, bool withStream = true, std::optional<QString> model = std::nullopt,
                                 std::optional<QString> location = std::nullopt)
{
    RhombusCameraState state;
    state.uuid = uuid;
    state.name = name;
    state.connectionStatus = connected ? QStringLiteral("GREEN") : QStringLiteral("RED");
    state.hwVariation = model;
    std::optional<RhombusRawStream> raw;
    if (withStream) {
        RhombusRawStream stream;
        stream.deviceUuid = uuid;
        stream.lanVideoUrl = QStringLiteral("https://10.0.0.9/live/") + uuid;
        raw = stream;
    }
    return RhombusCameraCandidate::make(org, state, raw, location);
}

RhombusOrganizationCameraSnapshot snapshot(const RhombusOrganizationRecord& org, QList<RhombusCameraCandidate> cameras)
{
    return {org, std::move(cameras)};
}

// Camera lists answered from a script, each answer held until its gate opens when it has one.
struct ScriptedLists {
    struct Answer {
        RhombusDiscoveryModel::CameraLists lists;
        std::shared_ptr<Gate> gate;
    };
    std::deque<Answer> answers;
    QList<bool> forced;

    static QCoro::Task<RhombusDiscoveryModel::CameraLists> answer(ScriptedLists* self, bool force)
    {
        self->forced.append(force);
        if (self->answers.empty())
            co_return {};
        Answer next = self->answers.front();
        self->answers.pop_front();
        if (next.gate)
            co_await next.gate->wait();
        co_return next.lists;
    }
    RhombusDiscoveryModel::CameraListsCall call()
    {
        return [this](QList<RhombusOrganizationRecord>, bool force, bool) { return answer(this, force); };
    }
};

} // namespace

TEST(RhombusOrganizationEditor, StoresOnlyAKeyRhombusAccepts)
{
    RhombusService service;
    ASSERT_TRUE(service.certificate);
    ViewCatalogs catalogs;
    LogCapture log;
    QList<RhombusOrganizationRecord> saved;
    int dismissed = 0;
    {
        RhombusOrganizationEditorView editor(&catalogs.organizations, std::nullopt,
                                             [&](const RhombusOrganizationRecord& r) { saved.append(r); }, service.options());
        QObject::connect(&editor, &RhombusOrganizationEditorView::dismissRequested, [&] { ++dismissed; });
        editor.show();
        EXPECT_EQ(editor.navigationTitle(), QStringLiteral("Add Rhombus Organization"));
        EXPECT_EQ(editor.nameField()->text(), QStringLiteral("Rhombus"));
        EXPECT_EQ(editor.apiKeyField()->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(editor.saveButton()->isEnabled());
        editor.apiKeyField()->setText(QStringLiteral("   "));
        EXPECT_FALSE(editor.saveButton()->isEnabled());

        // A rejected key: the exact sentence, nothing stored, the sheet stays.
        editor.apiKeyField()->setText(QStringLiteral("bad"));
        ASSERT_TRUE(editor.saveButton()->isEnabled());
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        EXPECT_TRUE(editor.isConnecting());
        EXPECT_EQ(editor.saveButton()->title(), QStringLiteral("Connecting"));
        EXPECT_FALSE(editor.saveButton()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !editor.isConnecting(); }, 20000));
        EXPECT_EQ(editor.saveError(), kRejected);
        auto* error = editor.findChild<QWidget*>(QStringLiteral("rhombus.error"));
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->isVisible());
        EXPECT_TRUE(catalogs.organizations.organizations().isEmpty());
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_EQ(dismissed, 0);

        // A good key with spaces around it, the default name: Rhombus names the organization.
        editor.apiKeyField()->setText(QStringLiteral("  good-key  "));
        editor.setRegion(RhombusRegion::europe);
        editor.save();
        ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }, 20000));
        EXPECT_EQ(dismissed, 1);
    }
    ASSERT_EQ(catalogs.organizations.organizations().size(), 1);
    const RhombusOrganizationRecord stored = catalogs.organizations.organizations().first();
    EXPECT_EQ(stored.name, QStringLiteral("Acme Security"));
    EXPECT_EQ(stored.apiKey, QStringLiteral("good-key"));
    EXPECT_EQ(stored.orgUUID, QStringLiteral("org-good-key"));
    EXPECT_EQ(stored.region, RhombusRegion::europe);
    EXPECT_EQ(saved.first().name, QStringLiteral("Acme Security"));
    // Requests went to the fake only (its address is the region's seam) and the key never reached a log line.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("good-key"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("x-auth-apikey: bad"))) << line.toStdString();
    }

    // Editing: a name the user typed stays whatever Rhombus calls the organization.
    saved.clear();
    RhombusOrganizationEditorView edit(&catalogs.organizations, stored,
                                       [&](const RhombusOrganizationRecord& r) { saved.append(r); }, service.options());
    EXPECT_EQ(edit.navigationTitle(), QStringLiteral("Edit Rhombus Organization"));
    EXPECT_EQ(edit.apiKeyField()->text(), QStringLiteral("good-key"));
    EXPECT_TRUE(edit.regionButton(RhombusRegion::europe)->isChecked());
    edit.nameField()->setText(QStringLiteral("  Head Office "));
    edit.save();
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }, 20000));
    EXPECT_EQ(saved.first().id, stored.id);
    EXPECT_EQ(saved.first().createdAt, stored.createdAt);
    ASSERT_EQ(catalogs.organizations.organizations().size(), 1);
    EXPECT_EQ(catalogs.organizations.organizations().first().name, QStringLiteral("Head Office"));
}

// Save is in the sheet's toolbar: the check and a refused key show right under it, even in the
// smallest sheet, where the end of the page is scrolled out of view.
TEST(RhombusOrganizationEditor, ARejectedKeyIsSaidInViewOfSaveInTheSmallestSheet)
{
    RhombusService service;
    ASSERT_TRUE(service.certificate);
    ViewCatalogs catalogs;
    auto* editor = new RhombusOrganizationEditorView(&catalogs.organizations, std::nullopt, {}, service.options());
    QPointer<CameraSetupSheet> sheet = new CameraSetupSheet(editor, editor->navigationTitle(),
                                                            RhombusOrganizationEditorView::kMinimumSize,
                                                            RhombusOrganizationEditorView::kMinimumSize);
    sheet->open();
    sheet->resize(RhombusOrganizationEditorView::kMinimumSize);
    editor->apiKeyField()->setText(QStringLiteral("bad"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !editor->isConnecting(); }, 20000));
    EXPECT_EQ(editor->saveError(), kRejected);
    auto* error = editor->findChild<QWidget*>(QStringLiteral("rhombus.error"));
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(waitUntil([&] { return error->visibleRegion().boundingRect() == error->rect(); }))
        << "the error is cut off or out of view";
    delete sheet;
}

TEST(RhombusOrganizationEditor, ACheckAbandonedByCancelOrClosingStoresNothing)
{
    RhombusService service;
    ASSERT_TRUE(service.certificate);
    ViewCatalogs catalogs;
    int saves = 0;
    // Cancel during the check: closes at once, no message, nothing stored.
    auto* cancelled = new RhombusOrganizationEditorView(&catalogs.organizations, std::nullopt,
                                                        [&](const RhombusOrganizationRecord&) { ++saves; }, service.options());
    auto* sheet = new CameraSetupSheet(cancelled, cancelled->navigationTitle(), RhombusOrganizationEditorView::kMinimumSize,
                                       RhombusOrganizationEditorView::kIdealSize);
    QPointer<CameraSetupSheet> watch(sheet);
    sheet->open();
    cancelled->apiKeyField()->setText(QStringLiteral("slow"));
    cancelled->save();
    ASSERT_TRUE(waitUntil([&] { return service.server.requests().size() == 1; }, 20000));
    QTest::mouseClick(cancelled->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return watch.isNull(); }));

    // Closing the sheet while Rhombus answers: the late answer finds no view and stores nothing.
    service.server.setHandler([](const CapturedRequest&) {
        return FakeAnswer{.status = 200, .body = R"({"org":{"uuid":"late","name":"Late"}})", .dripIntervalMs = 20};
    });
    auto* closing = new RhombusOrganizationEditorView(&catalogs.organizations, std::nullopt,
                                                      [&](const RhombusOrganizationRecord&) { ++saves; }, service.options());
    closing->apiKeyField()->setText(QStringLiteral("late-key"));
    closing->save();
    ASSERT_TRUE(waitUntil([&] { return service.server.requests().size() == 2; }, 20000));
    delete closing;
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(catalogs.organizations.organizations().isEmpty());
}

TEST(RhombusDiscoveryView, SortsOrganizationsFiltersCamerasAndChoosesUsableOnes)
{
    ViewCatalogs catalogs;
    const auto site10 = organization(QStringLiteral("Site 10"));
    const auto site2 = organization(QStringLiteral("site 2"));
    const auto alpha = organization(QStringLiteral("Alpha"));
    for (const auto& org : {site10, site2, alpha})
        ASSERT_TRUE(finished(catalogs.organizations.upsert(org)));

    const auto lobby = candidate(alpha, QStringLiteral("c1"), QStringLiteral("Lobby East"), true, true,
                                 QStringLiteral("CAMERA_R400"), QStringLiteral("HQ"));
    const auto umlaut = candidate(alpha, QStringLiteral("c2"), QStringLiteral("L\u00D6BBY"), false, true);
    const auto noStream = candidate(alpha, QStringLiteral("c3"), QStringLiteral("Dock"), true, false);
    const auto lobbyModel = candidate(site2, QStringLiteral("c4"), QStringLiteral("Yard"), true, true,
                                      QStringLiteral("CAMERA_LOBBY"), QStringLiteral("Lobby"));
    ScriptedLists lists;
    lists.answers.push_back({{snapshot(site10, {}), snapshot(alpha, {lobby, umlaut, noStream}), snapshot(site2, {lobbyModel})}, {}});

    // One camera of the organization is in the library already.
    CameraRecord existing;
    existing.id = QUuid::createUuid();
    existing.name = QStringLiteral("Yard");
    existing.kind = CameraConnectionKind::rhombus;
    existing.rhombus = lobbyModel.reference(std::nullopt);
    ASSERT_TRUE(finished(catalogs.catalog.upsert(existing)));

    QList<RhombusCameraCandidate> chosen;
    int dismissed = 0;
    RhombusDiscoveryView view({.catalog = &catalogs.catalog,
                               .organizationCatalog = &catalogs.organizations,
                               .embedded = false,
                               .onSelect = [&](const RhombusCameraCandidate& c) { chosen.append(c); },
                               .cameraLists = lists.call(),
                               .invalidate = {},
                               .clientOptions = {}});
    QObject::connect(&view, &RhombusDiscoveryView::dismissRequested, [&] { ++dismissed; });
    view.resize(620, 560);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.model().isLoading(); }));
    EXPECT_EQ(lists.forced, QList<bool>{false});
    EXPECT_EQ(view.shownOrganizationNames(), (QStringList{"Alpha", "site 2", "Site 10"}));
    EXPECT_EQ(view.statusText(), QStringLiteral("Loaded 4 cameras"));

    struct Row {
        QString id;
        QString detail;
        bool enabled;
        bool added;
    };
    const QString dot = QStringLiteral(" \u00B7 ");
    const Row rows[] = {
        {lobby.id(), QStringLiteral("R400") + dot + QStringLiteral("HQ") + dot + QStringLiteral("1 raw H.264 stream"), true, false},
        {umlaut.id(), QStringLiteral("Offline in Rhombus"), true, false},
        {noStream.id(), QStringLiteral("No raw stream") + dot + QStringLiteral("Create one in the Rhombus Console"), false, false},
        {lobbyModel.id(), QStringLiteral("LOBBY") + dot + QStringLiteral("Lobby") + dot + QStringLiteral("1 raw H.264 stream"), false, true},
    };
    for (const Row& row : rows) {
        auto* widget = view.cameraRow(row.id);
        ASSERT_NE(widget, nullptr) << row.id.toStdString();
        EXPECT_EQ(widget->detail(), row.detail);
        EXPECT_EQ(widget->isEnabled(), row.enabled) << row.id.toStdString();
        EXPECT_EQ(widget->isAdded(), row.added);
    }

    // The filter ignores case and diacritics and reads only the camera's name.
    view.setSearchText(QStringLiteral("lobby"));
    EXPECT_NE(view.cameraRow(lobby.id()), nullptr);
    EXPECT_NE(view.cameraRow(umlaut.id()), nullptr);
    EXPECT_EQ(view.cameraRow(noStream.id()), nullptr);
    EXPECT_EQ(view.cameraRow(lobbyModel.id()), nullptr);
    EXPECT_EQ(view.shownOrganizationNames().size(), 3);
    EXPECT_EQ(view.statusText(), QStringLiteral("Loaded 4 cameras"));

    QTest::mouseClick(view.cameraRow(lobby.id()), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().id(), lobby.id());
    EXPECT_EQ(dismissed, 1);
}

TEST(RhombusDiscoveryView, AppliesOnlyTheNewestOfTwoQuickReloads)
{
    ViewCatalogs catalogs;
    const auto org = organization(QStringLiteral("Alpha"));
    ASSERT_TRUE(finished(catalogs.organizations.upsert(org)));
    auto firstGate = std::make_shared<Gate>();
    ScriptedLists lists;
    lists.answers.push_back({{snapshot(org, {})}, {}}); // on appearing
    lists.answers.push_back({{snapshot(org, {candidate(org, QStringLiteral("old"), QStringLiteral("Old"))})}, firstGate});
    lists.answers.push_back({{snapshot(org, {candidate(org, QStringLiteral("new"), QStringLiteral("New"))})}, {}});

    RhombusDiscoveryView view({.catalog = &catalogs.catalog,
                               .organizationCatalog = &catalogs.organizations,
                               .embedded = true,
                               .onSelect = {},
                               .cameraLists = lists.call(),
                               .invalidate = {},
                               .clientOptions = {}});
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.model().isLoading(); }));
    EXPECT_EQ(view.statusText(), QStringLiteral("Loaded 0 cameras"));

    QTest::mouseClick(view.reloadButton(), Qt::LeftButton);
    EXPECT_TRUE(view.model().isLoading());
    EXPECT_FALSE(view.reloadButton()->isEnabled());
    // The button is disabled while loading; the second reload comes from the editor's save.
    view.model().reload(true);
    ASSERT_TRUE(waitUntil([&] { return !view.model().isLoading(); }));
    ASSERT_NE(view.cameraRow(candidate(org, QStringLiteral("new"), QStringLiteral("New")).id()), nullptr);
    firstGate->open();
    QApplication::processEvents();
    EXPECT_NE(view.cameraRow(candidate(org, QStringLiteral("new"), QStringLiteral("New")).id()), nullptr);
    EXPECT_EQ(view.cameraRow(candidate(org, QStringLiteral("old"), QStringLiteral("Old")).id()), nullptr);
    EXPECT_EQ(lists.forced, (QList<bool>{false, true, true}));

    // Leaving the page drops a load that is still running.
    auto lateGate = std::make_shared<Gate>();
    lists.answers.push_back({{snapshot(org, {candidate(org, QStringLiteral("late"), QStringLiteral("Late"))})}, lateGate});
    view.model().reload(true);
    view.hide();
    EXPECT_FALSE(view.model().isLoading());
    lateGate->open();
    QApplication::processEvents();
    EXPECT_EQ(view.cameraRow(candidate(org, QStringLiteral("late"), QStringLiteral("Late")).id()), nullptr);
}

TEST(RhombusDiscoveryView, OrganizationsThatAllFailShowTheirErrorsWithoutALoadedCount)
{
    ViewCatalogs catalogs;
    const auto org = organization(QStringLiteral("Alpha"));
    ASSERT_TRUE(finished(catalogs.organizations.upsert(org)));
    ScriptedLists lists;
    lists.answers.push_back({{RhombusOrganizationCameraError{org, QStringLiteral("Rhombus refused the API key.")}}, {}});
    RhombusDiscoveryView view({.catalog = &catalogs.catalog,
                               .organizationCatalog = &catalogs.organizations,
                               .embedded = true,
                               .onSelect = {},
                               .cameraLists = lists.call(),
                               .invalidate = {},
                               .clientOptions = {}});
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.model().isLoading(); }));
    EXPECT_EQ(view.statusText(), QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the loading line's section
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("rhombus.statusSection")), nullptr);
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("rhombus.organizationError")), nullptr);
}

TEST(RhombusDiscoveryView, RemovesOrganizationsAndShowsAFailedRemoval)
{
    ViewCatalogs catalogs;
    const auto org = organization(QStringLiteral("<b>Alpha</b>"));
    ASSERT_TRUE(finished(catalogs.organizations.upsert(org)));
    QList<QUuid> invalidated;
    ScriptedLists lists;
    lists.answers.push_back({{snapshot(org, {})}, {}});
    RhombusDiscoveryView view({.catalog = &catalogs.catalog,
                               .organizationCatalog = &catalogs.organizations,
                               .embedded = true,
                               .onSelect = {},
                               .cameraLists = lists.call(),
                               .invalidate = [&](const QUuid& id) { invalidated.append(id); },
                               .clientOptions = {}});
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.model().isLoading(); }));
    // A name of the user's (or a peer's) is shown as it is, never as markup.
    auto* name = view.findChild<QLabel*>(QStringLiteral("rhombus.organizationName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("<b>Alpha</b>"));
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    // Its buttons say whose they are: with several organizations "Edit" alone says not which.
    auto* edit = view.findChild<QPushButton*>(QStringLiteral("rhombus.edit"));
    auto* removeButton = view.findChild<QPushButton*>(QStringLiteral("rhombus.remove"));
    ASSERT_TRUE(edit && removeButton);
    EXPECT_EQ(edit->text(), QStringLiteral("Edit"));
    EXPECT_EQ(edit->accessibleName(), QStringLiteral("Edit <b>Alpha</b>"));
    EXPECT_EQ(removeButton->accessibleName(), QStringLiteral("Remove <b>Alpha</b>"));

    // A Space the managed deployment holds refuses the removal: the page says so.
    ManagedSpaceWriteLock::engage(kViewsSpace);
    view.confirmRemoval(org);
    ASSERT_NE(view.removalAlert(), nullptr);
    EXPECT_EQ(view.removalAlert()->text(), QStringLiteral("Remove Organization?"));
    EXPECT_EQ(view.removalAlert()->informativeText(),
              QStringLiteral("Cameras already added from <b>Alpha</b> stay in your library but cannot play or report "
                             "events until the organization is added again."));
    EXPECT_EQ(view.removalAlert()->textFormat(), Qt::PlainText);
    QPushButton* remove = nullptr;
    for (auto* button : view.removalAlert()->buttons())
        if (button->text() == QStringLiteral("Remove"))
            remove = qobject_cast<QPushButton*>(button);
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_FALSE(view.model().organizationPendingDeletion().has_value());
    ASSERT_TRUE(waitUntil([&] { return view.model().removalError().has_value(); }));
    EXPECT_EQ(*view.model().removalError(), StoreError::managedSpaceReadOnly().message());
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("rhombus.removalError")), nullptr);
    EXPECT_EQ(catalogs.organizations.organizations().size(), 1);
    EXPECT_TRUE(invalidated.isEmpty());

    // Allowed again: the organization goes, the registry forgets it, and the page shows the empty state.
    ManagedSpaceWriteLock::engage(std::nullopt);
    view.confirmRemoval(org);
    view.removalAlert()->buttons();
    for (auto* button : view.removalAlert()->buttons())
        if (button->text() == QStringLiteral("Remove"))
            button->click();
    ASSERT_TRUE(waitUntil([&] { return catalogs.organizations.organizations().isEmpty() && !invalidated.isEmpty(); }));
    EXPECT_EQ(invalidated, QList<QUuid>{org.id});
    EXPECT_FALSE(view.model().removalError().has_value());
    ASSERT_TRUE(waitUntil([&] { return view.findChild<QWidget*>(QStringLiteral("rhombus.empty")) != nullptr; }));
}

TEST(RhombusDiscoveryView, APageClosedDuringALoadOrAPickLeavesNoLateWork)
{
    ViewCatalogs catalogs;
    const auto org = organization(QStringLiteral("Alpha"));
    ASSERT_TRUE(finished(catalogs.organizations.upsert(org)));
    const auto camera = candidate(org, QStringLiteral("c1"), QStringLiteral("Gate"));
    auto gate = std::make_shared<Gate>();
    ScriptedLists lists;
    lists.answers.push_back({{snapshot(org, {camera})}, gate});
    int selections = 0;
    auto* view = new RhombusDiscoveryView({.catalog = &catalogs.catalog,
                                           .organizationCatalog = &catalogs.organizations,
                                           .embedded = false,
                                           .onSelect = [&](const RhombusCameraCandidate&) { ++selections; },
                                           .cameraLists = lists.call(),
                                           .invalidate = {},
                                           .clientOptions = {}});
    auto* sheet = CameraSetupSheet::present(nullptr, view, QStringLiteral("Rhombus"), RhombusDiscoveryView::kMinimumSize,
                                            RhombusDiscoveryView::kIdealSize);
    QPointer<CameraSetupSheet> watch(sheet);
    ASSERT_TRUE(waitUntil([&] { return lists.forced.size() == 1; }));
    // The sheet goes while the load waits; its answer arrives for a page that no longer exists.
    sheet->reject();
    ASSERT_TRUE(waitUntil([&] { return watch.isNull(); }));
    gate->open();
    QApplication::processEvents();
    EXPECT_EQ(selections, 0);

    // A pick in a sheet calls onSelect once and closes the sheet, which destroys the page.
    lists.answers.push_back({{snapshot(org, {camera})}, {}});
    auto* second = new RhombusDiscoveryView({.catalog = &catalogs.catalog,
                                             .organizationCatalog = &catalogs.organizations,
                                             .embedded = false,
                                             .onSelect = [&](const RhombusCameraCandidate&) { ++selections; },
                                             .cameraLists = lists.call(),
                                             .invalidate = {},
                                             .clientOptions = {}});
    QPointer<CameraSetupSheet> secondSheet = CameraSetupSheet::present(nullptr, second, QStringLiteral("Rhombus"),
                                                                       RhombusDiscoveryView::kMinimumSize,
                                                                       RhombusDiscoveryView::kIdealSize);
    ASSERT_TRUE(waitUntil([&] { return second->cameraRow(camera.id()) != nullptr; }));
    QTest::mouseClick(second->cameraRow(camera.id()), Qt::LeftButton);
    EXPECT_EQ(selections, 1);
    ASSERT_TRUE(waitUntil([&] { return secondSheet.isNull(); }));
}

TEST(RhombusDiscoveryView, TakesTheNameRhombusReportsForADefaultNamedOrganization)
{
    ViewCatalogs catalogs;
    const auto placeholder = organization(QStringLiteral("Rhombus"), QStringLiteral("k1"));
    const auto named = organization(QStringLiteral("Head Office"), QStringLiteral("k2"));
    for (const auto& org : {placeholder, named})
        ASSERT_TRUE(finished(catalogs.organizations.upsert(org)));
    auto reported = placeholder;
    reported.name = QStringLiteral("Acme Security");
    reported.orgUUID = QStringLiteral("org-1");
    auto renamed = named;
    renamed.name = QStringLiteral("Something Else");
    ScriptedLists lists;
    lists.answers.push_back({{snapshot(reported, {}), snapshot(renamed, {})}, {}});
    RhombusDiscoveryView view({.catalog = &catalogs.catalog,
                               .organizationCatalog = &catalogs.organizations,
                               .embedded = true,
                               .onSelect = {},
                               .cameraLists = lists.call(),
                               .invalidate = {},
                               .clientOptions = {}});
    view.show();
    // The catalog keeps the reported name only in place of the default; that change starts one
    // more load, without force.
    ASSERT_TRUE(waitUntil([&] { return lists.forced.size() == 2 && !view.model().isLoading(); }));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(lists.forced, (QList<bool>{false, false}));
    QStringList names;
    for (const auto& org : catalogs.organizations.organizations())
        names.append(org.name);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Acme Security", "Head Office"}));
}
