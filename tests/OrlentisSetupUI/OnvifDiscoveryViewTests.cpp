#include "CameraONVIF/OnvifDiscoveryService.h"
#include "CameraONVIF/OnvifDiscoveryStore.h"
#include "OrlentisDesign/FocusKeeping.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/OnvifDiscoveryView.h"
#include "SetupScreenshots.h"
#include "SetupTestSupport.h"
#include "Support/NetworkNamespace.h"
#include "Support/WsDiscoveryMessages.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>


using namespace orlentis;
using namespace orlentis::test;

namespace {

void announce(const char* host, const char* reference, const char* name)
{
    WsDiscoveryMessages::sendHello(host, QString::fromLatin1(reference), QString::fromLatin1(name),
                                   QStringLiteral("http://%1/onvif/device_service").arg(QString::fromLatin1(host)));
}

QStringList titles(const QList<CameraDiscoveryRow*>& rows)
{
    QStringList result;
    for (const auto* row : rows)
        result.append(row->title());
    return result;
}

DiscoveredOnvifCamera device(const QString& id, const QString& name, const QString& url)
{
    DiscoveredOnvifCamera camera;
    camera.id = id;
    camera.name = name;
    camera.serviceURL = QUrl(url);
    return camera;
}

} // namespace

TEST(OnvifDiscoveryView, FiltersAndOrdersLikeAFileBrowser)
{
    const QList<DiscoveredOnvifCamera> cameras{
        device("a", "Cam 10", "http://10.0.0.10/onvif/device_service"),
        device("b", "Cam 2", "http://10.0.0.2/onvif/device_service"),
        device("c", "cam 2", "http://10.0.0.3/onvif/device_service"),
        device("d", "Caf\u00E9 Door", "http://192.168.7.4/onvif/device_service"),
        device("e", "No Host", "urn:device:5"),
    };
    struct Case {
        QString filter;
        QStringList ids;
    };
    const Case cases[] = {
        {QString(), {"d", "b", "c", "a", "e"}}, // equal names keep the store's order
        {QStringLiteral("CAFE"), {"d"}},        // case and diacritics ignored
        {QStringLiteral("192.168"), {"d"}},     // the address text
        {QStringLiteral("device:5"), {"e"}},    // no host: the whole address
        {QStringLiteral(" "), {"d", "b", "c", "a", "e"}}, // a blank filters, and these names hold one
        {QStringLiteral("  "), {}},
        {QStringLiteral("zzz"), {}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const auto& camera : OnvifDiscoveryView::visibleCameras(cameras, c.filter))
            ids.append(camera.id);
        EXPECT_EQ(ids, c.ids) << c.filter.toStdString();
    }
    const std::pair<qsizetype, const char*> counts[] = {
        {0, "0 cameras discovered"}, {1, "1 camera discovered"}, {2, "2 cameras discovered"}, {21, "21 cameras discovered"}};
    for (const auto& [count, text] : counts)
        EXPECT_EQ(OnvifDiscoveryView::countText(count), QLatin1String(text));
}

TEST(OnvifDiscoveryView, ListsDiscoveredCamerasAndFillsTheEditor)
{
    switch (runInsideNetworkNamespace(QStringLiteral("OnvifDiscoveryView.ListsDiscoveredCamerasAndFillsTheEditor"),
                                      NamespaceNetwork::loopbackMulticast)) {
    case NamespaceRun::done:
        return;
    case NamespaceRun::unavailable:
        GTEST_SKIP() << "unprivileged network namespaces are unavailable";
    case NamespaceRun::here:
        break;
    }

    ViewCatalogs catalogs;
    // A library camera already uses the lobby camera.
    CameraRecord lobbyCamera;
    lobbyCamera.id = QUuid::createUuid();
    lobbyCamera.name = QStringLiteral("Lobby");
    lobbyCamera.kind = CameraConnectionKind::onvif;
    lobbyCamera.endpoint = QStringLiteral("http://127.0.0.7/onvif/device_service");
    ASSERT_TRUE(finished(catalogs.catalog.upsert(lobbyCamera)));

    WsDiscoveryResponder cam10("127.0.0.5", QStringLiteral("urn:uuid:cam-10"), QStringLiteral("Cam_10"));
    OnvifDiscoveryStore discovery(new OnvifDiscoveryService(new OnvifFixedPathSource(true)));

    CameraEditorModel::Inputs inputs;
    inputs.catalog = &catalogs.catalog;
    inputs.rhombusCatalog = &catalogs.organizations;
    inputs.onClose = [](bool) {};
    inputs.prober = [](CameraStreamProbeJob, double, std::optional<double>,
                       std::shared_ptr<CameraStreamProbe::Cancellation>) -> QCoro::Task<CameraStreamProbeResult> {
        co_return CameraStreamProbeResult{};
    };
    CameraEditorModel editor(std::move(inputs));
    QList<DiscoveredOnvifCamera> added;
    OnvifDiscoveryView view(&catalogs.catalog, &discovery, true, [&](const DiscoveredOnvifCamera& camera) {
        added.append(camera);
        editor.applyDiscoveredONVIFCamera(camera);
    });
    view.resize(560, 600);
    view.show(); // starts discovery, whose first probe finds Cam 10
    ASSERT_TRUE(waitUntil([&] { return discovery.cameras().size() == 1; }, 20000));
    announce("127.0.0.6", "urn:uuid:cam-2", "Cam_2");
    announce("127.0.0.7", "urn:uuid:lobby", "Lobby");
    ASSERT_TRUE(waitUntil([&] { return discovery.cameras().size() == 3; }, 20000));
    QApplication::processEvents();

    EXPECT_EQ(view.state(), QStringLiteral("list"));
    EXPECT_EQ(view.countLine(), QStringLiteral("3 cameras discovered"));
    EXPECT_EQ(titles(view.rows()), (QStringList{"Cam 2", "Cam 10", "Lobby"}));
    EXPECT_EQ(view.dividerCount(), 2);
    EXPECT_EQ(view.rows().at(0)->detail(), QStringLiteral("127.0.0.6"));
    EXPECT_EQ(view.rows().at(2)->detail(), QStringLiteral("127.0.0.7 \u00B7 1 camera added"));
    EXPECT_FALSE(view.rows().at(2)->isAdded());
    if (screenshotsWanted()) {
        for (const bool embedded : {true, false})
            writeScreenshots(embedded ? QStringLiteral("onvif-list-embedded") : QStringLiteral("onvif-list-sheet"), [&] {
                return new OnvifDiscoveryView(&catalogs.catalog, &discovery, embedded, {});
            }, embedded ? QSize(560, 520) : OnvifDiscoveryView::kIdealSize);
    }

    view.setSearchText(QStringLiteral("LOBBY"));
    EXPECT_EQ(titles(view.rows()), QStringList{QStringLiteral("Lobby")});
    EXPECT_EQ(view.dividerCount(), 0);
    view.setSearchText(QStringLiteral("Garage"));
    EXPECT_EQ(view.state(), QStringLiteral("noMatch"));
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_EQ(view.countLine(), QStringLiteral("3 cameras discovered"));
    view.setSearchText(QString());

    // Search Again sends another probe, also while discovery runs; the search on showing ended.
    ASSERT_TRUE(waitUntil([&] { return view.searchAgainButton()->isEnabled(); }, OnvifDiscoveryView::kSearchingMs + 5000));
    const int probesBefore = cam10.probes;
    QTest::mouseClick(view.searchAgainButton(), Qt::LeftButton);
    // Meanwhile the button says it searches and takes no second press (off, or off keeping the
    // focus the click gave it).
    const auto searchAgainOn = [&] {
        return view.searchAgainButton()->isEnabled() && !isOffKeepingFocus(view.searchAgainButton());
    };
    EXPECT_TRUE(view.isSearching());
    EXPECT_EQ(view.searchAgainButton()->text(), QStringLiteral("Searching\u2026"));
    EXPECT_FALSE(searchAgainOn());
    ASSERT_TRUE(waitUntil([&] { return cam10.probes > probesBefore; }, 20000));
    ASSERT_TRUE(waitUntil(searchAgainOn, OnvifDiscoveryView::kSearchingMs + 5000));
    EXPECT_EQ(view.searchAgainButton()->text(), QStringLiteral("Search Again"));

    // A pick fills the editor's endpoint from the device's XAddrs; the view stays as it was.
    QTest::mouseClick(view.rows().at(0), Qt::LeftButton);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first().name, QStringLiteral("Cam 2"));
    EXPECT_EQ(editor.kind(), CameraConnectionKind::onvif);
    EXPECT_EQ(editor.endpoint(), QStringLiteral("http://127.0.0.6/onvif/device_service"));
    EXPECT_EQ(editor.name(), QStringLiteral("Cam 2"));
    EXPECT_EQ(view.state(), QStringLiteral("list"));
}

TEST(OnvifDiscoveryView, ShowsTheEmptyStateWithTheDiscoveryError)
{
    // Without a usable network path discovery cannot start: nothing listed, the error under the title.
    OnvifDiscoveryStore discovery(new OnvifDiscoveryService(new OnvifFixedPathSource(false)));
    OnvifDiscoveryView view(nullptr, &discovery, false, {});
    view.resize(580, 520);
    view.show();
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(view.state(), QStringLiteral("empty"));
    EXPECT_EQ(view.countLine(), QStringLiteral("0 cameras discovered"));
    if (!discovery.isRunning()) {
        EXPECT_EQ(view.emptyTitle(), QStringLiteral("No Cameras Found"));
    } else {
        EXPECT_EQ(view.emptyTitle(), QStringLiteral("Searching"));
    }
    if (discovery.lastError()) {
        EXPECT_EQ(view.emptyError(), *discovery.lastError());
    }
}

// Discovery keeps listening, but a search ends: with nothing on the network the view says so
// under one "Search Again", in the side panel and in the sheet.
TEST(OnvifDiscoveryView, ASearchThatFindsNothingEndsWithOneSearchAgain)
{
    switch (runInsideNetworkNamespace(QStringLiteral("OnvifDiscoveryView.ASearchThatFindsNothingEndsWithOneSearchAgain"),
                                      NamespaceNetwork::loopbackMulticast)) {
    case NamespaceRun::done:
        return;
    case NamespaceRun::unavailable:
        GTEST_SKIP() << "unprivileged network namespaces are unavailable";
    case NamespaceRun::here:
        break;
    }
    OnvifDiscoveryStore discovery(new OnvifDiscoveryService(new OnvifFixedPathSource(true)));
    const auto searchAgainButtons = [](QWidget& view) {
        QList<QAbstractButton*> shown;
        for (auto* button : view.findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(&view) && button->text().contains(QStringLiteral("Search")))
                shown.append(button);
        }
        return shown;
    };
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded ? "side panel" : "sheet");
        OnvifDiscoveryView view(nullptr, &discovery, embedded, {});
        view.resize(embedded ? QSize(560, 600) : OnvifDiscoveryView::kIdealSize);
        view.show();
        EXPECT_TRUE(view.isSearching());
        EXPECT_EQ(view.emptyTitle(), QStringLiteral("Searching"));
        ASSERT_TRUE(waitUntil([&] { return discovery.isRunning(); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return !view.isSearching(); }, OnvifDiscoveryView::kSearchingMs + 10000));
        QApplication::processEvents();
        EXPECT_TRUE(discovery.isRunning()) << "discovery still listens";
        EXPECT_EQ(view.state(), QStringLiteral("empty"));
        EXPECT_EQ(view.emptyTitle(), QStringLiteral("No Cameras Found"));
        EXPECT_EQ(view.countLine(), QStringLiteral("0 cameras discovered"));
        const auto buttons = searchAgainButtons(view);
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.first(), view.searchAgainButton());
        EXPECT_EQ(buttons.first()->text(), QStringLiteral("Search Again"));
        EXPECT_TRUE(buttons.first()->isEnabled());

        // Pressed, it searches once more and ends the same way.
        QTest::mouseClick(view.searchAgainButton(), Qt::LeftButton);
        EXPECT_TRUE(view.isSearching());
        QApplication::processEvents();
        EXPECT_EQ(view.emptyTitle(), QStringLiteral("Searching"));
        EXPECT_EQ(searchAgainButtons(view).size(), 1);
        ASSERT_TRUE(waitUntil([&] { return !view.isSearching(); }, OnvifDiscoveryView::kSearchingMs + 10000));
        QApplication::processEvents();
        EXPECT_EQ(view.emptyTitle(), QStringLiteral("No Cameras Found"));
    }
}
