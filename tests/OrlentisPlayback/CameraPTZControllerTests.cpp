#include "OrlentisPlayback/CameraPTZController.h"

#include "CameraPlayback/CertificateTrust.h"
#include "Platform/DefaultsDatabase.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "Support/FileSizeLimit.h"
#include "Support/SlowPTZController.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <coroutine>

using namespace orlentis;
using namespace std::chrono_literals;
using test::SlowPTZController;

namespace {

CameraRecord camera(CameraConnectionKind kind = CameraConnectionKind::onvif, QString endpoint = "http://127.0.0.1/onvif")
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.kind = kind;
    record.endpoint = std::move(endpoint);
    return record;
}

void pause(std::chrono::milliseconds duration)
{
    QCoro::waitFor(QCoro::sleepFor(duration));
}

// A maker that hands out its controller (or its error) only when the test opens the gate.
struct GatedMaker {
    struct Gate {
        std::optional<PTZControllerFactory::Result> result;
        std::coroutine_handle<> waiter;
    };
    std::vector<std::shared_ptr<Gate>> gates;

    CameraPTZController::MakeController maker()
    {
        return [this](CameraRecord, QList<UniFiProtectSystemRecord>) -> QCoro::Task<PTZControllerFactory::Result> {
            auto gate = std::make_shared<Gate>();
            gates.push_back(gate);
            struct Awaiter {
                std::shared_ptr<Gate> gate;
                bool await_ready() const { return gate->result.has_value(); }
                void await_suspend(std::coroutine_handle<> handle) { gate->waiter = handle; }
                void await_resume() const {}
            };
            co_await Awaiter{gate};
            co_return *gate->result;
        };
    }
    void open(std::size_t index, PTZControllerFactory::Result result)
    {
        gates[index]->result = std::move(result);
        if (auto waiter = std::exchange(gates[index]->waiter, {}))
            waiter.resume();
    }
};

struct Fixture {
    std::shared_ptr<SlowPTZController> service = std::make_shared<SlowPTZController>();
    bool permits = true;
    std::unique_ptr<CameraPTZController> ptz;

    explicit Fixture(std::chrono::milliseconds latency = 20ms, double moveTimeout = 10.0,
                     CameraRecord record = camera())
    {
        service->latency = latency;
        service->moveTimeout = moveTimeout;
        ptz = std::make_unique<CameraPTZController>(record, CameraOrientation::identity(), dependencies());
    }
    CameraPTZController::Dependencies dependencies()
    {
        CameraPTZController::Dependencies dependencies;
        dependencies.makeController = [service = service](CameraRecord, QList<UniFiProtectSystemRecord>)
            -> QCoro::Task<PTZControllerFactory::Result> { co_return PTZControllerFactory::MadeController{service}; };
        dependencies.permits = [this] { return permits; };
        return dependencies;
    }
    bool enable()
    {
        ptz->setEnabled(true);
        return test::waitUntil([&] { return ptz->isAvailable() && !ptz->isLoadingPresets(); });
    }
    std::vector<PTZVector> moves() const
    {
        std::vector<PTZVector> found;
        for (const auto& request : service->requests)
            if (request.name == "move" || request.name == "stop")
                found.push_back(request.velocity);
        return found;
    }
};

} // namespace

TEST(CameraPTZControllerTests, ResolutionOutcomesGiveTheirAvailability)
{
    using Kind = CameraPTZController::AvailabilityKind;
    struct Case {
        const char* name;
        CameraConnectionKind kind;
        std::optional<PTZError> capabilityError;
        bool noController;
        std::optional<OrlentisError> makerError;
        Kind expected;
        std::optional<QString> message;
    };
    const QString refusal = QStringLiteral("This account may not move the camera.");
    for (const auto& c : std::initializer_list<Case>{
             {"rtsp", CameraConnectionKind::rtsp, {}, false, {}, Kind::unavailable, std::nullopt},
             {"refused", CameraConnectionKind::onvif, PTZError::permissionDenied(refusal), false, {}, Kind::refused, refusal},
             {"unsupported", CameraConnectionKind::onvif, PTZError::unsupported(), false, {}, Kind::unavailable, std::nullopt},
             {"no controller", CameraConnectionKind::uniFiProtect, {}, true, {}, Kind::unavailable, std::nullopt},
             {"maker error", CameraConnectionKind::uniFiProtect, {}, false,
              OrlentisError::failed(QStringLiteral("The console has no local account.")), Kind::unavailable,
              QStringLiteral("The console has no local account.")},
             {"available", CameraConnectionKind::onvif, {}, false, {}, Kind::available, std::nullopt}}) {
        auto service = std::make_shared<SlowPTZController>();
        service->latency = 1ms;
        service->capabilityError = c.capabilityError;
        CameraPTZController::Dependencies dependencies;
        dependencies.makeController = [&](CameraRecord, QList<UniFiProtectSystemRecord>) -> QCoro::Task<PTZControllerFactory::Result> {
            if (c.makerError)
                co_return std::unexpected(*c.makerError);
            co_return PTZControllerFactory::MadeController{c.noController ? nullptr : service};
        };
        dependencies.permits = [] { return true; };
        CameraPTZController ptz(camera(c.kind), CameraOrientation::identity(), dependencies);
        EXPECT_EQ(ptz.isChecking(), c.kind != CameraConnectionKind::rtsp) << c.name;
        ptz.prepare();
        ASSERT_TRUE(test::waitUntil([&] { return ptz.availability().kind != Kind::checking; })) << c.name;
        EXPECT_EQ(ptz.availability().kind, c.expected) << c.name;
        EXPECT_EQ(ptz.availability().message, c.message) << c.name;
        EXPECT_FALSE(ptz.isChecking()) << c.name;
        // Moves do nothing without a controller.
        ptz.setVelocity({1, 0, 0});
        pause(30ms);
        EXPECT_EQ(service->named("move").size(), c.expected == Kind::available ? 1u : 0u) << c.name;
    }
}

TEST(CameraPTZControllerTests, AResolutionCancelledByANewConnectionNeverWritesOverTheNewState)
{
    GatedMaker maker;
    auto service = std::make_shared<SlowPTZController>();
    CameraPTZController::Dependencies dependencies;
    dependencies.makeController = maker.maker();
    dependencies.permits = [] { return true; };
    CameraPTZController ptz(camera(), CameraOrientation::identity(), dependencies);
    ptz.setEnabled(true);
    ASSERT_EQ(maker.gates.size(), 1u);

    ptz.use(camera(CameraConnectionKind::onvif, "http://127.0.0.1:8080/onvif"));
    ASSERT_EQ(maker.gates.size(), 2u);
    EXPECT_EQ(ptz.availability().kind, CameraPTZController::AvailabilityKind::checking);

    // The first camera's late refusal is dropped; the second camera's answer counts.
    maker.open(0, std::unexpected(OrlentisError::failed(QStringLiteral("old camera"))));
    EXPECT_EQ(ptz.availability().kind, CameraPTZController::AvailabilityKind::checking);
    maker.open(1, PTZControllerFactory::MadeController{service});
    ASSERT_TRUE(test::waitUntil([&] { return ptz.isAvailable(); }));

    // A new name alone keeps the controller; prepare() while available asks nothing.
    CameraRecord renamed = ptz.camera();
    renamed.name = QStringLiteral("Gate");
    ptz.use(renamed);
    ptz.prepare();
    EXPECT_TRUE(ptz.isAvailable());
    EXPECT_EQ(maker.gates.size(), 2u);
}

TEST(CameraPTZControllerTests, AHeldMoveIsResentAtHalfTheCameraTimeoutAndStopsWithTheStop)
{
    {
        Fixture slowCamera(20ms, 10.0);
        ASSERT_TRUE(slowCamera.enable());
        EXPECT_EQ(slowCamera.ptz->refreshInterval(), 5000ms);
    }
    Fixture fixture(20ms, 0.2);
    ASSERT_TRUE(fixture.enable());
    EXPECT_EQ(fixture.ptz->refreshInterval(), 500ms);

    fixture.ptz->setVelocity({1, 0, 0});
    EXPECT_TRUE(fixture.ptz->isMoving());
    EXPECT_TRUE(fixture.ptz->hasKeepAlive());
    ASSERT_TRUE(test::waitUntil([&] { return fixture.service->named("move").size() >= 3; }, 5000));
    const auto moves = fixture.service->named("move");
    // The same velocity again, each re-send no sooner than one period after the one before.
    for (std::size_t i = 1; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].velocity, (PTZVector{1, 0, 0}));
        EXPECT_GE(moves[i].startedMs - moves[i - 1].startedMs, 480);
    }

    fixture.ptz->stop();
    EXPECT_FALSE(fixture.ptz->isMoving());
    EXPECT_FALSE(fixture.ptz->hasKeepAlive());
    pause(300ms);
    const auto sent = fixture.service->requests.size();
    pause(1200ms);
    EXPECT_EQ(fixture.service->requests.size(), sent);
    EXPECT_EQ(fixture.service->requests.back().name, QStringLiteral("stop"));
}

TEST(CameraPTZControllerTests, SpeedsOrientationKeysAndNudgesShapeTheCommand)
{
    Fixture fixture(5ms);
    ASSERT_TRUE(fixture.enable());
    auto& ptz = *fixture.ptz;

    // Changing speeds while stopped sends nothing.
    ptz.setSpeeds(PTZSpeeds{0.5, 0.5, 0.5});
    pause(50ms);
    EXPECT_TRUE(fixture.moves().empty());

    ptz.keyDown(PTZKeyState::Key::right);
    pause(30ms);
    ptz.keyDown(PTZKeyState::Key::up);
    pause(30ms);
    // During a move the new speeds and a quarter turn re-send the move.
    ptz.setSpeeds(PTZSpeeds{1, 1, 1});
    pause(30ms);
    ptz.keyUp(PTZKeyState::Key::up);
    pause(30ms);
    ptz.setOrientation(CameraOrientation::make(1));
    pause(30ms);
    ptz.releaseKeys();
    pause(30ms);
    ptz.releaseKeys(); // nothing held: nothing sent
    pause(30ms);
    const PTZVector turned = PTZVector{1, 0, 0}.inSourceSpace(CameraOrientation::make(1));
    const std::vector<PTZVector> expected{{0.5, 0, 0}, {0.5, 0.5, 0}, {1, 1, 0}, {1, 0, 0}, turned, PTZVector::zero()};
    EXPECT_EQ(fixture.moves(), expected);

    // A nudge moves at half speed and stops after its duration; a second nudge within it
    // replaces it without a zero in between.
    ptz.setOrientation(CameraOrientation::identity());
    fixture.service->requests.clear();
    ptz.nudge({1, 0, 0}, 300ms);
    pause(100ms);
    ptz.nudge({0, -1, 0}, 300ms);
    pause(600ms);
    EXPECT_EQ(fixture.moves(), (std::vector<PTZVector>{{0.5, 0, 0}, {0, -0.5, 0}, PTZVector::zero()}));
    const auto stops = fixture.service->named("stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_GE(stops[0].startedMs - fixture.service->named("move")[1].startedMs, 290);

    // With PTZ mode off, keys and nudges do nothing.
    ptz.setEnabled(false);
    fixture.service->requests.clear();
    ptz.keyDown(PTZKeyState::Key::left);
    ptz.nudge({1, 0, 0}, 100ms);
    pause(200ms);
    EXPECT_TRUE(fixture.moves().empty());
}

TEST(CameraPTZControllerTests, GoHomeDuringAMoveStartsOnlyAfterTheStopHasCompleted)
{
    Fixture fixture(200ms);
    ASSERT_TRUE(fixture.enable());
    fixture.ptz->setVelocity({0, 1, 0});
    pause(50ms);
    fixture.ptz->goHome();
    EXPECT_FALSE(fixture.ptz->isMoving());
    ASSERT_TRUE(test::waitUntil([&] {
        const auto homes = fixture.service->named("home");
        return !homes.empty() && homes[0].endedMs >= 0;
    }));
    const auto stops = fixture.service->named("stop");
    const auto homes = fixture.service->named("home");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_LE(stops[0].endedMs, homes[0].startedMs);
    EXPECT_FALSE(fixture.ptz->errorMessage());

    // A failing preset request names the preset in the message.
    fixture.service->failingPositions = 1;
    fixture.ptz->goToPreset(PTZPreset{QStringLiteral("2"), QStringLiteral("Gate")});
    ASSERT_TRUE(test::waitUntil([&] { return fixture.ptz->errorMessage().has_value(); }));
    EXPECT_EQ(*fixture.ptz->errorMessage(), QStringLiteral("PTZ failed while going to Gate: The camera refused the request."));

    // Forbidden by the policy: no request at all.
    fixture.permits = false;
    const auto sent = fixture.service->requests.size();
    fixture.ptz->goHome();
    pause(300ms);
    EXPECT_EQ(fixture.service->requests.size(), sent);
}

TEST(CameraPTZControllerTests, AFailedStopShowsOneMessageThatTheNextSuccessClears)
{
    Fixture fixture(20ms);
    ASSERT_TRUE(fixture.enable());
    fixture.service->failingStops = 1;
    fixture.ptz->setVelocity({1, 0, 0});
    pause(50ms);
    fixture.ptz->stop();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.ptz->errorMessage().has_value(); }));
    EXPECT_EQ(*fixture.ptz->errorMessage(), QStringLiteral("PTZ failed while moving: The camera refused the request."));
    // The queue repeats the stop; its outcome is not reported, so the message stays.
    ASSERT_TRUE(test::waitUntil([&] { return fixture.service->named("stop").size() == 2; }));
    pause(100ms);
    EXPECT_TRUE(fixture.ptz->errorMessage().has_value());
    fixture.ptz->setVelocity({0, 0, 1});
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.ptz->errorMessage().has_value(); }));
}

TEST(CameraPTZControllerTests, PresetsAreSavedOnceAndRemovedEvenWhenTheRefreshFails)
{
    Fixture fixture(5ms);
    fixture.service->storedPresets = {{QStringLiteral("1"), QStringLiteral("Door")}};
    ASSERT_TRUE(fixture.enable());
    EXPECT_EQ(fixture.ptz->presets().size(), 1);

    // The camera does not list the saved preset yet: it is appended.
    auto saved = QCoro::waitFor(fixture.ptz->savePreset(QStringLiteral("Yard")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(fixture.ptz->presets(), (QList<PTZPreset>{{"1", "Door"}, {"Yard", "Yard"}}));
    // It does list it now: not twice.
    fixture.service->storedPresets.append({QStringLiteral("Yard"), QStringLiteral("Yard")});
    QCoro::waitFor(fixture.ptz->savePreset(QStringLiteral("Yard")));
    EXPECT_EQ(fixture.ptz->presets().size(), 2);

    fixture.service->failingPresetLoads = 1;
    QCoro::waitFor(fixture.ptz->removePreset({QStringLiteral("1"), QStringLiteral("Door")}));
    EXPECT_EQ(fixture.ptz->presets(), (QList<PTZPreset>{{"Yard", "Yard"}}));
    EXPECT_EQ(fixture.ptz->errorMessage(), QStringLiteral("PTZ failed while loading presets: The camera refused the request."));
    EXPECT_FALSE(fixture.ptz->isLoadingPresets());
}

TEST(CameraPTZControllerTests, ThePTZModeIsStoredPerCameraAndFollowsThePolicy)
{
    auto database = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/ptz-defaults.sqlite"));
    ASSERT_TRUE(database.has_value());
    auto store = std::make_shared<OfflineDefaultsStore>(*database);
    const CameraRecord record = camera();
    const auto key = LibraryKeys::ptzEnabled(record.id);

    Fixture fixture(5ms, 10.0, record);
    auto dependencies = fixture.dependencies();
    dependencies.preferencesStore = store;
    auto ptz = std::make_unique<CameraPTZController>(record, CameraOrientation::identity(), dependencies);
    EXPECT_FALSE(ptz->isEnabled());
    ptz->setEnabled(true);
    EXPECT_TRUE(ptz->isEnabled());
    EXPECT_TRUE(ptz->enabledAt().has_value());
    EXPECT_TRUE(store->valueSynchronously(key));

    // A new controller of the same camera starts in the stored mode, without a start date; an
    // RTSP camera never does.
    ptz = std::make_unique<CameraPTZController>(record, CameraOrientation::identity(), dependencies);
    EXPECT_TRUE(ptz->isEnabled());
    EXPECT_FALSE(ptz->enabledAt().has_value());
    CameraRecord rtsp = record;
    rtsp.kind = CameraConnectionKind::rtsp;
    EXPECT_FALSE(CameraPTZController(rtsp, CameraOrientation::identity(), dependencies).isEnabled());

    // The policy turns the mode off and stores off; switching on stays refused.
    fixture.permits = false;
    ptz->applyManagedPolicy();
    EXPECT_FALSE(ptz->isEnabled());
    EXPECT_FALSE(store->valueSynchronously(key));
    ptz->setEnabled(true);
    EXPECT_FALSE(ptz->isEnabled());
}

// A change of the mode whose save failed is not kept: the switch shows what is stored and says why
// until a later change is saved. A policy that takes PTZ away is obeyed all the same.
TEST(CameraPTZControllerTests, AModeThatCouldNotBeSavedIsNotKeptAndSaysWhy)
{
    auto database = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/ptz-full.sqlite"));
    ASSERT_TRUE(database.has_value());
    auto store = std::make_shared<OfflineDefaultsStore>(*database);
    const CameraRecord record = camera();
    Fixture fixture(5ms, 10.0, record);
    auto dependencies = fixture.dependencies();
    dependencies.preferencesStore = store;
    CameraPTZController ptz(record, CameraOrientation::identity(), dependencies);
    int changes = 0;
    QObject::connect(&ptz, &CameraPTZController::changed, [&] { ++changes; });
    {
        const test::FileSizeLimit full;
        ptz.setEnabled(true);
    }
    EXPECT_FALSE(ptz.isEnabled());
    EXPECT_GE(changes, 1) << "told, so that the switch goes back";
    EXPECT_EQ(ptz.saveError().value_or(QString()).toStdString(),
              "PTZ could not be turned on: the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");

    ptz.setEnabled(true);
    EXPECT_TRUE(ptz.isEnabled());
    EXPECT_FALSE(ptz.saveError());
    fixture.permits = false;
    {
        const test::FileSizeLimit full;
        ptz.applyManagedPolicy();
    }
    EXPECT_FALSE(ptz.isEnabled()) << "the policy is obeyed though off could not be saved";
}

// A changed device certificate keeps PTZ from the camera, whether the check (PTZ off) or a held move
// (PTZ on) meets it: PTZ is unavailable with the certificate's sentence instead of a passing error,
// the held key is let go, and once the person trusts the new certificate the camera is checked
// again and PTZ comes back.
TEST(CameraPTZControllerTests, AChangedCertificateKeepsPTZUnavailableUntilTheNewOneIsTrusted)
{
    const QString host = QStringLiteral("10.0.0.9");
    const QString sentence = CertificateChanges::changedSentence(host);
    nimbra::ErrorInfo refused;
    refused.localizedDescription = sentence;
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving" : "checking");
        Fixture fixture;
        CameraPTZController& ptz = *fixture.ptz;
        if (moving) {
            ASSERT_TRUE(fixture.enable());
            fixture.service->failingMoves = 1;
            fixture.service->failure = PTZError::transport(refused);
            ptz.keyDown(PTZKeyState::Key::left);
        } else {
            fixture.service->capabilityError = PTZError::transport(refused);
            ptz.prepare();
        }
        ASSERT_TRUE(test::waitUntil([&] { return ptz.certificateMessage().has_value(); }));
        EXPECT_EQ(ptz.availability().kind, CameraPTZController::AvailabilityKind::unavailable);
        EXPECT_EQ(ptz.certificateMessage(), sentence);
        EXPECT_FALSE(ptz.errorMessage().has_value()) << "the sentence is the state, not a passing error";
        EXPECT_FALSE(ptz.showsControls());
        EXPECT_TRUE(ptz.keyState().pressed.empty());
        EXPECT_FALSE(ptz.isMoving());
        const auto requests = fixture.service->requests.size();
        ptz.keyDown(PTZKeyState::Key::right);
        pause(100ms);
        EXPECT_EQ(fixture.service->requests.size(), requests) << "nothing is sent while the certificate is refused";

        fixture.service->capabilityError.reset();
        Q_EMIT TrustedCertificateChanges::shared().trusted(host, 443);
        ASSERT_TRUE(test::waitUntil([&] { return ptz.isAvailable(); }));
        EXPECT_FALSE(ptz.certificateMessage().has_value());
        EXPECT_EQ(ptz.showsControls(), moving);
    }
}

