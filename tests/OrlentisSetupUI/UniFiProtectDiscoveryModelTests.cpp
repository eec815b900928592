#include "OrlentisSetupUI/UniFiProtectDiscoveryModel.h"

#include "CameraProtect/UniFiProtectDiscoveryStore.h"
#include "UniFiProtectSetupTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QString kSiteA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString kSiteB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");

class UniFiProtectDiscoveryModelTests : public ::testing::Test {
protected:
    UniFiProtectDiscoveryModel& makeModel(bool embedded = false)
    {
        UniFiProtectDiscoveryModel::Inputs inputs;
        inputs.catalog = &catalogs.cameras;
        inputs.systemCatalog = &catalogs.systems;
        inputs.discovery = discovery.get();
        inputs.embedded = embedded;
        inputs.connections = protect.connections();
        inputs.onSelect = [this](const UniFiProtectCameraCandidate& candidate) { selected.append(candidate); };
        model = std::make_unique<UniFiProtectDiscoveryModel>(std::move(inputs));
        QObject::connect(model.get(), &UniFiProtectDiscoveryModel::dismissRequested, [this] { ++dismissals; });
        return *model;
    }

    UniFiProtectCameraListState loaded(const UniFiProtectSystemRecord& system, QList<UniFiProtectCameraCandidate> cameras)
    {
        UniFiProtectCameraListState state;
        state.system = system;
        state.cameras = std::move(cameras);
        return state;
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    SetupCatalogs catalogs;
    std::unique_ptr<UniFiProtectDiscoveryStore> discovery = loopbackDiscoveryStore();
    ScriptedProtect protect;
    QList<UniFiProtectCameraCandidate> selected;
    int dismissals = 0;
    std::unique_ptr<UniFiProtectDiscoveryModel> model;
};

TEST_F(UniFiProtectDiscoveryModelTests, RowsTellWhatACameraOffersAndAllow)
{
    const auto withKey = protectSystem(QStringLiteral("Home"), kSiteA, QStringLiteral("key-1"));
    const auto withoutKey = protectSystem(QStringLiteral("Home"), kSiteA);
    auto usable = protectCandidate(withKey, QStringLiteral("c1"), QStringLiteral("Porch"), {protectChannel(0, true), protectChannel(1, true)});
    auto single = protectCandidate(withKey, QStringLiteral("c1"), QStringLiteral("Porch"), {protectChannel(0, true)});
    auto notAdopted = usable;
    notAdopted.camera.isAdopted = false;
    auto offline = usable;
    offline.camera.isConnected = false;
    const auto bare = protectCandidate(withKey, QStringLiteral("c2"), QStringLiteral("Yard"), {});
    auto bareOffline = bare;
    bareOffline.camera.isConnected = false;
    const auto bareWithoutKey = protectCandidate(withoutKey, QStringLiteral("c2"), QStringLiteral("Yard"), {});
    auto issue = bare;
    issue.camera.streamIssue = QStringLiteral("Camera <b>busy</b>");

    struct Case {
        const char* name;
        UniFiProtectCameraCandidate candidate;
        bool awaiting;
        QString detail;
        bool canChoose;
        bool showsEnable;
        bool canEnable;
    };
    const QList<Case> cases{
        {"two qualities", usable, false, QStringLiteral("2 RTSP-enabled qualities"), true, false, true},
        {"one quality", single, false, QStringLiteral("1 RTSP-enabled quality"), true, false, true},
        {"not adopted", notAdopted, false, QStringLiteral("Discovered \u00B7 Adopt this camera in Protect to use it here"), false, false, true},
        {"offline with streams", offline, false, QStringLiteral("Offline in Protect"), true, false, false},
        {"no stream, key", bare, false, QStringLiteral("Connected \u00B7 No stream enabled"), false, true, true},
        {"no stream, key, offline", bareOffline, false, QStringLiteral("Offline in Protect"), false, true, false},
        {"no stream, no key", bareWithoutKey, false, QStringLiteral("No stream enabled \u00B7 Enable RTSP in Protect"), false, false, true},
        {"awaiting streams", bare, true, QStringLiteral("Checking streams\u2026"), true, false, true},
        {"stream issue verbatim", issue, false, QStringLiteral("Camera <b>busy</b>"), false, true, true},
    };
    auto& page = makeModel();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto state = loaded(item.candidate.system, {item.candidate});
        if (item.awaiting)
            state.camerasAwaitingStreams.insert(item.candidate.camera.id);
        const auto cell = page.cell(state, item.candidate);
        EXPECT_EQ(cell.row.detailText(), item.detail);
        EXPECT_EQ(cell.canChoose, item.canChoose);
        EXPECT_EQ(cell.showsEnableButton, item.showsEnable);
        EXPECT_EQ(cell.canEnable, item.canEnable);
        EXPECT_EQ(cell.enableTitle, QStringLiteral("Enable Stream\u2026"));
        EXPECT_FALSE(cell.row.alreadyAdded);
    }
}

TEST_F(UniFiProtectDiscoveryModelTests, ACameraInTheLibraryIsMarkedAndStillChosen)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSiteA));
    const auto porch = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"), {protectChannel(0, true)});
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = QStringLiteral("Porch");
    record.kind = CameraConnectionKind::uniFiProtect;
    record.uniFiProtect = porch.reference(0);
    ASSERT_TRUE(finishedFuture(catalogs.cameras.upsert(record)));

    auto& page = makeModel();
    const auto cell = page.cell(loaded(system, {porch}), porch);
    EXPECT_TRUE(cell.row.alreadyAdded);
    EXPECT_TRUE(cell.canChoose);
    page.selectCamera(porch, false);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0], porch);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(protect.lookupKinds.isEmpty()) << "a camera with streams is handed back without a lookup";
}

TEST_F(UniFiProtectDiscoveryModelTests, SectionsSortLoadedFirstThenByNameAndSayWhatTheyAreDoing)
{
    auto site10 = catalogs.stored(protectSystem(QStringLiteral("Site 10"), kSiteA));
    auto site9 = protectSystem(QStringLiteral("Site 9"), kSiteB);
    site9.host = QStringLiteral("10.0.0.5");
    site9.port = 7443;
    site9 = catalogs.stored(site9);
    auto& page = makeModel();
    page.pageAppeared();
    ASSERT_EQ(protect.listCalls.size(), 1);
    EXPECT_FALSE(protect.listCalls[0].forceRefresh);
    EXPECT_FALSE(protect.listCalls[0].retryAuthentication);
    EXPECT_EQ(page.statusText(), QStringLiteral("Loading UniFi Protect cameras"));
    EXPECT_FALSE(page.canReload()) << "placeholders count as refreshing";

    protect.lastFeed()->publish(loaded(site10, {protectCandidate(site10, QStringLiteral("c1"), QStringLiteral("Hall 2"), {protectChannel(0, true)})}));
    auto shown = page.displayedLists();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].system.name, QStringLiteral("Site 10"));
    EXPECT_EQ(shown[1].system.name, QStringLiteral("Site 9"));
    EXPECT_EQ(page.statusText(), QStringLiteral("Loaded 1 camera"));
    EXPECT_TRUE(page.showsUpdating());
    EXPECT_EQ(UniFiProtectDiscoveryModel::systemSubtitle(shown[1]), QStringLiteral("10.0.0.5:7443"));

    auto refreshing = loaded(site9, {});
    refreshing.isRefreshing = true;
    refreshing.streamProgress = UniFiProtectStreamProgress{3, 12};
    protect.lastFeed()->publish(refreshing);
    shown = page.displayedLists();
    EXPECT_EQ(shown[0].system.name, QStringLiteral("Site 9"));
    EXPECT_EQ(UniFiProtectDiscoveryModel::systemSubtitle(shown[0]), QStringLiteral("10.0.0.5:7443 \u00B7 Updating streams, 3 of 12"));
    EXPECT_EQ(UniFiProtectDiscoveryModel::systemSubtitle(shown[1]), QStringLiteral("127.0.0.1"));

    auto failed = loaded(site10, {});
    failed.error = QStringLiteral("Protect refused the key.");
    EXPECT_EQ(UniFiProtectDiscoveryModel::sectionErrorText(failed),
              QStringLiteral("Protect refused the key. Showing the cameras Protect last reported."));
    failed.cameras.reset();
    EXPECT_EQ(UniFiProtectDiscoveryModel::sectionErrorText(failed), QStringLiteral("Protect refused the key."));
}

TEST_F(UniFiProtectDiscoveryModelTests, FilterFoldsCaseAndDiacriticsAndIsNotTrimmed)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSiteA));
    const auto state = loaded(system, {protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Hall 2"), {protectChannel(0, true)}),
                                       protectCandidate(system, QStringLiteral("c2"), QStringLiteral("L\u00D6BBY"), {protectChannel(0, true)})});
    auto& page = makeModel();
    const auto titles = [&](const QString& filter) {
        page.setSearchText(filter);
        QStringList shown;
        for (const auto& cell : page.cells(state))
            shown.append(cell.row.title());
        return shown;
    };
    EXPECT_EQ(titles(QString()), (QStringList{QStringLiteral("Hall 2"), QStringLiteral("L\u00D6BBY")}));
    EXPECT_EQ(titles(QStringLiteral("hall")), QStringList{QStringLiteral("Hall 2")});
    EXPECT_EQ(titles(QStringLiteral("lobby")), QStringList{QStringLiteral("L\u00D6BBY")});
    EXPECT_EQ(titles(QStringLiteral(" ")), QStringList{QStringLiteral("Hall 2")});
    EXPECT_TRUE(titles(QStringLiteral("garage")).isEmpty());
}

TEST_F(UniFiProtectDiscoveryModelTests, OfTwoQuickReloadsOnlyTheSecondIsApplied)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSiteA));
    auto& page = makeModel();
    page.pageAppeared();
    page.rescanAndReload();
    page.rescanAndReload();
    ASSERT_EQ(protect.listCalls.size(), 3);
    EXPECT_TRUE(protect.listCalls[2].forceRefresh);
    EXPECT_TRUE(protect.listCalls[2].retryAuthentication);

    // The first reload's answer comes late: its feed is gone, and whatever it still says is dropped.
    const auto late = loaded(system, {protectCandidate(system, QStringLiteral("old"), QStringLiteral("Old"), {protectChannel(0, true)})});
    if (auto* first = protect.listCalls[1].feed.data())
        first->publish(late);
    EXPECT_TRUE(protect.listCalls[1].feed.isNull());
    EXPECT_TRUE(page.lists().isEmpty());

    const auto current = loaded(system, {protectCandidate(system, QStringLiteral("new"), QStringLiteral("New"), {protectChannel(0, true)})});
    protect.listCalls[2].feed->publish(current);
    ASSERT_TRUE(page.lists().contains(system.id));
    EXPECT_EQ(page.lists().value(system.id), current);

    // Closing the page ends its load too.
    page.pageDisappeared();
    EXPECT_TRUE(protect.listCalls[2].feed.isNull());
}

TEST_F(UniFiProtectDiscoveryModelTests, AListWritesBackOnlyAnIdentityItNames)
{
    auto learned = protectSystem(QStringLiteral("Home"), kSiteA);
    learned.identity = UniFiProtectSystemIdentity::make(QStringLiteral("HW-LEARNED"), QStringLiteral("AA:BB:CC:00:11:22"), {}, {});
    learned = catalogs.stored(learned);
    auto& page = makeModel();
    page.pageAppeared();
    const auto candidate = protectCandidate(learned, QStringLiteral("c1"), QStringLiteral("Porch"), {protectChannel(0, true)});

    // An API-key list names no identity: what discovery learnt stays.
    auto anonymous = learned;
    anonymous.identity.reset();
    protect.lastFeed()->publish(loaded(anonymous, {candidate}));
    settle();
    ASSERT_EQ(catalogs.systems.systems().size(), 1);
    EXPECT_EQ(catalogs.systems.systems()[0].identity, learned.identity);

    // A state without cameras says nothing either, whatever its identity.
    auto other = learned;
    other.identity = UniFiProtectSystemIdentity::make(QStringLiteral("HW-OTHER"), {}, {}, {});
    UniFiProtectCameraListState waiting;
    waiting.system = other;
    waiting.isRefreshing = true;
    protect.lastFeed()->publish(waiting);
    settle();
    EXPECT_EQ(catalogs.systems.systems()[0].identity, learned.identity);

    // A loaded list that names another identity replaces the stored one, which reloads once.
    const qsizetype callsBefore = protect.listCalls.size();
    protect.lastFeed()->publish(loaded(other, {candidate}));
    ASSERT_TRUE(waitUntil([&] { return catalogs.systems.systems()[0].identity == other.identity; }));
    ASSERT_TRUE(waitUntil([&] { return protect.listCalls.size() == callsBefore + 1; }));
    EXPECT_FALSE(protect.listCalls.last().forceRefresh);
    protect.lastFeed()->publish(loaded(other, {candidate}));
    settle();
    EXPECT_EQ(protect.listCalls.size(), callsBefore + 1) << "the identities agree now: no further write";
}

TEST_F(UniFiProtectDiscoveryModelTests, ACheckingCameraIsRefreshedBeforeItIsHandedBack)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSiteA, QStringLiteral("key-1")));
    const auto checking = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"), {});
    const auto refreshed = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"), {protectChannel(0, true)});
    auto state = loaded(system, {checking, protectCandidate(system, QStringLiteral("c2"), QStringLiteral("Yard"), {protectChannel(0, true)})});
    state.camerasAwaitingStreams.insert(QStringLiteral("c1"));
    auto gate = std::make_shared<SetupGate>();
    protect.lookups.push_back({std::optional(refreshed), gate});

    auto& page = makeModel(true);
    page.pageAppeared();
    protect.lastFeed()->publish(state);
    page.selectCamera(checking, true);
    EXPECT_EQ(page.choosingCameraID(), checking.id());
    for (const auto& cell : page.cells(page.lists().value(system.id)))
        EXPECT_FALSE(cell.canChoose) << "every choose button waits for the refresh";
    EXPECT_TRUE(page.cells(page.lists().value(system.id))[0].row.checkingStreams);
    EXPECT_EQ(protect.lookupKinds, QList{UniFiProtectCameraLookupKind::refresh});

    gate->open();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0], refreshed) << "the refreshed candidate, not the one shown";
    EXPECT_EQ(dismissals, 0) << "an embedded page stays open";
    EXPECT_FALSE(page.choosingCameraID());

    // Still no usable stream: nothing is handed back and nothing is said; a failure is said.
    protect.lookups.push_back({std::optional(checking), nullptr});
    page.selectCamera(checking, true);
    protect.lookups.push_back({std::unexpected(OrlentisError::failed(QStringLiteral("The console could not be reached."))), nullptr});
    page.selectCamera(checking, true);
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(page.chooseError(), QStringLiteral("The console could not be reached."));
    EXPECT_FALSE(page.choosingCameraID());
}

// A choice that answers after its page went must neither touch the page nor reach the editor,
// which may show another camera by then. Run under ASan, a use of the freed page fails.
TEST_F(UniFiProtectDiscoveryModelTests, AChoiceAnsweringAfterThePageWentIsDropped)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSiteA, QStringLiteral("key-1")));
    const auto checking = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"), {});
    const auto refreshed = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"), {protectChannel(0, true)});

    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        selected.clear();
        auto chooseGate = std::make_shared<SetupGate>();
        auto enableGate = std::make_shared<SetupGate>();
        protect.lookups.push_back({std::optional(refreshed), chooseGate});
        protect.enableGate = enableGate;
        protect.enableResult = {};
        auto& page = makeModel();
        page.pageAppeared();
        page.selectCamera(checking, true);
        page.requestEnableStream(checking);
        page.confirmEnableStream();
        const qsizetype loads = protect.listCalls.size();
        if (destroyed) {
            model.reset();
        } else {
            page.pageDisappeared();
            EXPECT_FALSE(page.choosingCameraID());
            EXPECT_FALSE(page.enablingCameraID());
        }
        chooseGate->open();
        enableGate->open();
        settle();
        EXPECT_TRUE(selected.isEmpty());
        EXPECT_EQ(dismissals, 0);
        EXPECT_EQ(protect.listCalls.size(), loads) << "no reload for a page that is gone";
    }
}

TEST_F(UniFiProtectDiscoveryModelTests, EnablingAsksOnceThenReloadsWithoutForce)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSiteA, QStringLiteral("key-1")));
    const auto bare = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"), {});
    const auto other = protectCandidate(system, QStringLiteral("c2"), QStringLiteral("Yard"), {});
    auto& page = makeModel();
    page.pageAppeared();
    protect.lastFeed()->publish(loaded(system, {bare, other}));

    page.requestEnableStream(bare);
    EXPECT_EQ(page.enableConfirmationMessage(),
              QStringLiteral("Enable the high-quality stream for Porch in Protect? This makes it available to Orlentis and "
                             "other apps with its stream URL."));
    page.cancelEnableStream();
    EXPECT_FALSE(page.cameraToEnable());
    EXPECT_EQ(page.enableConfirmationMessage(),
              QStringLiteral("Enable the high-quality stream for this camera in Protect? This makes it available to "
                             "Orlentis and other apps with its stream URL."));
    EXPECT_TRUE(protect.enabled.isEmpty());

    auto gate = std::make_shared<SetupGate>();
    protect.enableGate = gate;
    page.requestEnableStream(bare);
    page.confirmEnableStream();
    EXPECT_FALSE(page.cameraToEnable()) << "confirming clears the alert at once";
    const auto cells = page.cells(page.lists().value(system.id));
    EXPECT_EQ(cells[0].enableTitle, QStringLiteral("Enabling Stream\u2026"));
    EXPECT_EQ(cells[1].enableTitle, QStringLiteral("Enable Stream\u2026"));
    EXPECT_FALSE(cells[0].canEnable);
    EXPECT_FALSE(cells[1].canEnable);
    page.enableStream(other);
    const qsizetype loads = protect.listCalls.size();
    gate->open();
    EXPECT_EQ(protect.enabled, QStringList{QStringLiteral("c1")});
    ASSERT_EQ(protect.listCalls.size(), loads + 1);
    EXPECT_FALSE(protect.listCalls.last().forceRefresh);
    EXPECT_FALSE(page.enablingCameraID());
    EXPECT_FALSE(page.enableError());

    protect.enableGate.reset();
    protect.enableResult = std::unexpected(OrlentisError::failed(QStringLiteral("Protect could not create the stream.")));
    page.enableStream(bare);
    EXPECT_EQ(page.enableError(), QStringLiteral("Protect could not create the stream."));
    EXPECT_EQ(protect.listCalls.size(), loads + 1) << "a failure does not reload";
    page.clearEnableError();
    EXPECT_FALSE(page.enableError());
}

TEST_F(UniFiProtectDiscoveryModelTests, DiscoveredConsolesSortAndKnowTheirConfiguredSystem)
{
    auto configured = protectSystem(QStringLiteral("Home"), kSiteA);
    configured.host = QStringLiteral("10.0.0.9");
    configured = catalogs.stored(configured);
    auto& page = makeModel();
    EXPECT_FALSE(page.discoveryStatus());
    const auto resolve = [&](int interface, const QString& name, const QString& address) {
        UniFiProtectDiscoveryStore::ResolvedService service;
        service.name = name;
        service.hostName = name + QStringLiteral(".local");
        service.address = address;
        service.addressIsIPv4 = true;
        service.port = 443;
        discovery->serviceResolved({interface, 0, name, QStringLiteral("_uum._tcp"), QStringLiteral("local")}, service);
    };
    resolve(1, QStringLiteral("nvr 10"), QStringLiteral("10.0.0.9"));
    resolve(2, QStringLiteral("NVR 9"), QStringLiteral("10.0.0.8"));
    const auto consoles = page.discoveredSystems();
    ASSERT_EQ(consoles.size(), 2);
    EXPECT_EQ(consoles[0].name, QStringLiteral("NVR 9"));
    EXPECT_EQ(consoles[1].name, QStringLiteral("nvr 10"));
    EXPECT_FALSE(page.existingSystem(consoles[0]));
    ASSERT_TRUE(page.existingSystem(consoles[1]));
    EXPECT_EQ(page.existingSystem(consoles[1])->id, configured.id);

    discovery->browsingFailed(QStringLiteral("The Avahi daemon is not running."));
    ASSERT_TRUE(page.discoveryStatus());
    EXPECT_EQ(page.discoveryStatus()->kind, UniFiProtectDiscoveryModel::DiscoveryStatus::Kind::error);
}

TEST_F(UniFiProtectDiscoveryModelTests, SheetsAndCatalogChangesReload)
{
    auto& page = makeModel();
    page.pageAppeared();
    EXPECT_FALSE(page.hasSystems());
    EXPECT_FALSE(discovery->isActivelyScanning()) << "the network is scanned only when the user asks";
    page.showManualSystemEditor();
    EXPECT_TRUE(page.showingManualSystemEditor());
    page.systemEditorClosed(false);
    EXPECT_FALSE(page.showingManualSystemEditor());
    EXPECT_EQ(protect.listCalls.size(), 1);

    // A new system changes the catalog: a load without force, which shows the new system at once.
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSiteA));
    ASSERT_TRUE(waitUntil([&] { return protect.listCalls.size() == 2; }));
    EXPECT_FALSE(protect.listCalls[1].forceRefresh);
    ASSERT_EQ(page.displayedLists().size(), 1);
    protect.lastFeed()->publish(loaded(system, {}));

    UniFiProtectCameraListState section;
    section.system = system;
    page.editSystem(section);
    ASSERT_TRUE(page.editingSystem());
    EXPECT_EQ(page.editingSystem()->id, system.id);
    page.systemEditorClosed(true);
    EXPECT_FALSE(page.editingSystem());
    ASSERT_EQ(protect.listCalls.size(), 3);
    EXPECT_TRUE(protect.listCalls[2].forceRefresh);

    // A removed system drops its state at the load the removal starts.
    ASSERT_TRUE(finishedFuture(catalogs.systems.remove(system)));
    ASSERT_TRUE(waitUntil([&] { return protect.listCalls.size() == 4; }));
    EXPECT_TRUE(page.lists().isEmpty());
    EXPECT_TRUE(page.displayedLists().isEmpty());
}

} // namespace
