// The Protect page against a console of our own over TLS on 127.0.0.1, through a registry like
// the application's: lists, the refresh before a choice, and stream enabling.

#include "CameraPlayback/LiveSessionFactory.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisSetupUI/UniFiProtectDiscoveryModel.h"

#include "CameraProtect/FakeProtectConsole.h"
#include "Support/TestCamera.h"
#include "UniFiProtectSetupTestSupport.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

class UniFiProtectConsolePageTests : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(console.isValid()); }

    UniFiProtectClient::Options options()
    {
        UniFiProtectClient::Options made;
        made.cache = std::make_shared<UniFiProtectCameraCache>(temporaryHome() + QStringLiteral("/cache/Orlentis/UniFiProtectCameras"));
        made.pins = std::make_shared<UniFiProtectCertificatePins>(catalogs.store);
        made.pacer = &pacer;
        return made;
    }

    UniFiProtectSystemRecord storedConsole()
    {
        auto system = protectSystem(QStringLiteral("Console"), QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"),
                                    QStringLiteral("key-1"));
        system.port = console.port();
        system.username = QStringLiteral("admin");
        system.password = QStringLiteral("secret");
        return catalogs.stored(system);
    }

    // The page's operations over the registry; list requests are recorded with their flags.
    CameraSetupConnections connections()
    {
        CameraSetupConnections made;
        made.uniFiCameraLists = [this](QList<UniFiProtectSystemRecord> systems, bool force, bool retry) {
            listFlags.append({force, retry});
            return registry.cameraLists(std::move(systems), force, retry);
        };
        made.uniFiCamera = [this](UniFiProtectCameraReference reference, UniFiProtectSystemRecord system,
                                  UniFiProtectCameraLookupKind lookup) {
            return registry.cameraCandidate(std::move(reference), std::move(system), lookup);
        };
        made.uniFiEnableStream = [this](UniFiProtectSystemRecord system, QString cameraID)
            -> QCoro::Task<CameraSetupConnections::UniFiEnableResult> {
            const auto enabled = co_await registry.client(system)->enableStream(cameraID);
            if (!enabled)
                co_return std::unexpected(enabled.error().asOrlentisError());
            co_return CameraSetupConnections::UniFiEnableResult{};
        };
        return made;
    }

    UniFiProtectDiscoveryModel& makeModel(CameraSetupConnections operations)
    {
        UniFiProtectDiscoveryModel::Inputs inputs;
        inputs.catalog = &catalogs.cameras;
        inputs.systemCatalog = &catalogs.systems;
        inputs.connections = std::move(operations);
        inputs.onSelect = [this](const UniFiProtectCameraCandidate& candidate) { selected.append(candidate); };
        model = std::make_unique<UniFiProtectDiscoveryModel>(std::move(inputs));
        return *model;
    }

    FakeProtectConsole console;
    SetupCatalogs catalogs;
    UniFiProtectRequestPacer pacer;
    UniFiProtectSessionRegistry registry{options()};
    QList<std::pair<bool, bool>> listFlags;
    QList<UniFiProtectCameraCandidate> selected;
    std::unique_ptr<UniFiProtectDiscoveryModel> model;
};

TEST_F(UniFiProtectConsolePageTests, ACheckingCameraHandsBackItsRefreshedCandidate)
{
    const auto system = storedConsole();
    // The list the page shows still waits for cam1's streams.
    ScriptedProtect lists;
    auto operations = connections();
    operations.uniFiCameraLists = lists.connections().uniFiCameraLists;
    auto& page = makeModel(operations);
    page.pageAppeared();
    const auto waiting = protectCandidate(system, QStringLiteral("cam1"), QStringLiteral("Porch"), {});
    UniFiProtectCameraListState state;
    state.system = system;
    state.cameras = QList{waiting};
    state.camerasAwaitingStreams.insert(QStringLiteral("cam1"));
    lists.lastFeed()->publish(state);
    const auto cell = page.cells(page.lists().value(system.id)).value(0);
    ASSERT_TRUE(cell.canChoose);
    ASSERT_TRUE(cell.checking);
    EXPECT_EQ(cell.row.detailText(), QStringLiteral("Checking streams\u2026"));

    page.selectCamera(waiting, true);
    ASSERT_TRUE(waitUntil([&] { return !page.choosingCameraID(); }, 20000));
    EXPECT_FALSE(page.chooseError()) << page.chooseError().value_or(QString()).toStdString();
    ASSERT_EQ(selected.size(), 1);
    const auto stream = selected[0].defaultStream();
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->channel.isUsableRTSPStream());
    EXPECT_EQ(selected[0].camera.id, QStringLiteral("cam1"));
}

TEST_F(UniFiProtectConsolePageTests, EnableAsksTheConsoleOnceThenReloadsWithoutForce)
{
    const auto system = storedConsole();
    bool created = false;
    console.override = [&](const CapturedRequest& request) -> std::optional<FakeAnswer> {
        if (!request.target.split('?').value(0).endsWith("/rtsps-stream"))
            return std::nullopt;
        if (request.method == "POST") {
            created = true;
            return FakeAnswer::json(200, QStringLiteral(R"({"high":"rtsps://127.0.0.1:%1/new"})").arg(console.rtspsPort).toUtf8());
        }
        // No camera has a stream until one is created.
        if (!created)
            return FakeAnswer::json(200, "{}");
        return FakeAnswer::json(200, QStringLiteral(R"({"high":"rtsps://127.0.0.1:%1/new"})").arg(console.rtspsPort).toUtf8());
    };
    auto& page = makeModel(connections());
    page.pageAppeared();
    const auto settled = [&] {
        const auto state = page.lists().value(system.id);
        return state.cameras && state.cameras->size() == 2 && state.camerasAwaitingStreams.isEmpty() && !state.isRefreshing;
    };
    ASSERT_TRUE(waitUntil(settled, 30000)) << page.lists().value(system.id).error.value_or(QString()).toStdString();
    const auto state = page.lists().value(system.id);
    const auto porch = std::find_if(state.cameras->begin(), state.cameras->end(),
                                    [](const auto& candidate) { return candidate.camera.id == QStringLiteral("cam1"); });
    ASSERT_NE(porch, state.cameras->end());
    const auto cell = page.cell(state, *porch);
    ASSERT_TRUE(cell.showsEnableButton);
    ASSERT_TRUE(cell.canEnable);
    EXPECT_EQ(cell.row.detailText(), QStringLiteral("Connected \u00B7 No stream enabled"));

    const qsizetype loads = listFlags.size();
    page.requestEnableStream(*porch);
    page.confirmEnableStream();
    ASSERT_TRUE(waitUntil([&] { return !page.enablingCameraID(); }, 30000));
    EXPECT_FALSE(page.enableError()) << page.enableError().value_or(QString()).toStdString();
    EXPECT_EQ(console.requests("POST", "/proxy/protect/integration/v1/cameras/cam1/rtsps-stream").size(), 1);
    ASSERT_EQ(listFlags.size(), loads + 1);
    EXPECT_EQ(listFlags.last(), std::pair(false, false));
}

// As a user would: the editor's Protect page lists the console's cameras, the user picks one, the
// editor saves it, and the saved camera plays from the console's RTSPS stream.
TEST_F(UniFiProtectConsolePageTests, AProtectCameraPickedFromTheConsoleIsSavedAndPlays)
{
    const QString certificates = temporaryHome() + QStringLiteral("/console-a");
    TestCamera rtsps({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--tls-cert"),
                      certificates + QStringLiteral("/cert.pem"), QStringLiteral("--tls-key"), certificates + QStringLiteral("/key.pem")});
    ASSERT_NE(rtsps.port(), 0);
    console.rtspsPort = rtsps.port();
    const auto system = storedConsole();

    CameraEditorModel::Inputs editorInputs;
    editorInputs.catalog = &catalogs.cameras;
    editorInputs.uniFiSystemCatalog = &catalogs.systems;
    editorInputs.onClose = [](bool) {};
    editorInputs.connections = CameraSetupConnections::standard();
    const auto operations = connections();
    editorInputs.connections.uniFiCamera = operations.uniFiCamera;
    editorInputs.prober = [](CameraStreamProbeJob, double, std::optional<double>,
                             std::shared_ptr<CameraStreamProbe::Cancellation>) -> QCoro::Task<CameraStreamProbeResult> {
        co_return CameraStreamProbeResult{};
    };
    CameraEditorModel editor(std::move(editorInputs));
    editor.setKind(CameraConnectionKind::uniFiProtect);

    UniFiProtectDiscoveryModel::Inputs inputs;
    inputs.catalog = &catalogs.cameras;
    inputs.systemCatalog = &catalogs.systems;
    inputs.embedded = true;
    inputs.connections = operations;
    inputs.onSelect = [&editor](const UniFiProtectCameraCandidate& candidate) { editor.applyUniFiProtectCamera(candidate); };
    model = std::make_unique<UniFiProtectDiscoveryModel>(std::move(inputs));
    model->pageAppeared();
    const auto porch = [&]() -> std::optional<UniFiProtectDiscoveryModel::Cell> {
        const auto state = model->lists().value(system.id);
        for (const auto& cell : model->cells(state))
            if (cell.row.candidate.camera.id == QStringLiteral("cam1") && cell.canChoose)
                return cell;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return porch().has_value(); }, 30000));
    model->selectCamera(porch()->row.candidate, porch()->checking);
    ASSERT_TRUE(waitUntil([&] { return editor.uniFiProtectReference().has_value(); }, 30000));
    EXPECT_EQ(editor.uniFiProtectReference()->cameraID, QStringLiteral("cam1"));
    EXPECT_EQ(editor.name(), QStringLiteral("Porch"));
    ASSERT_TRUE(waitUntil([&] { return editor.isSaveEnabled(); }, 30000));
    editor.save();
    ASSERT_TRUE(waitUntil([&] { return catalogs.cameras.cameras().size() == 1; }, 20000));
    const CameraRecord saved = catalogs.cameras.cameras()[0];
    EXPECT_EQ(saved.kind, CameraConnectionKind::uniFiProtect);
    ASSERT_TRUE(saved.uniFiProtect);
    EXPECT_EQ(saved.uniFiProtect->systemID, system.id);

    LiveSessionFactory::Dependencies dependencies = LiveSessionFactory::standardDependencies();
    dependencies.uniFiProtect = &registry;
    std::optional<LiveSessionFactory::SessionResult> made;
    [](LiveSessionFactory factory, CameraRecord camera, QList<UniFiProtectSystemRecord> systems,
       std::optional<LiveSessionFactory::SessionResult>& out) -> QCoro::Task<> {
        out.emplace(co_await factory.make(std::move(camera), std::move(systems)));
    }(LiveSessionFactory(dependencies), saved, catalogs.systems.systems(), made);
    ASSERT_TRUE(waitUntil([&] { return made.has_value(); }, 30000));
    ASSERT_TRUE(*made) << made->error().errorDescription().toStdString();
    const auto session = (*made)->session;
    [](std::shared_ptr<LiveStreamSession> playing) -> QCoro::Task<> { co_await playing->start(); }(session);
    bool frame = false;
    std::optional<QString> failure;
    waitUntil([&] {
        while (auto event = session->events()->tryNext()) {
            if (const auto* status = std::get_if<LiveStreamStatus>(&event->payload); status && status->kind == LiveStreamStatus::Kind::failed)
                failure = status->message;
            frame = frame || std::holds_alternative<LiveVideoFrame>(event->payload);
        }
        return frame || failure;
    }, 30000);
    EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
    EXPECT_TRUE(frame) << "the saved camera plays";
    [](std::shared_ptr<LiveStreamSession> playing) -> QCoro::Task<> { co_await playing->stop(); }(session);
    waitUntil([] { return false; }, 200);
}

} // namespace
