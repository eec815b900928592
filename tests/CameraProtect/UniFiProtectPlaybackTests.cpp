#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/LiveSessionFactory.h"
#include "CameraPlayback/PTZControllerFactory.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"

#include "FakeProtectConsole.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/LogCapture.h"
#include "Support/StreamToolRun.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace orlentis;

namespace {

template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 30000)
{
    std::optional<T> result;
    [](QCoro::Task<T> task, std::optional<T>& out) -> QCoro::Task<> { out.emplace(co_await std::move(task)); }(std::move(task), result);
    test::waitUntil([&] { return result.has_value(); }, timeoutMs);
    EXPECT_TRUE(result.has_value()) << "the call did not finish";
    return std::move(*result);
}

// The GStreamer test camera serving RTSPS with the console's certificate.
class TestCamera {
public:
    explicit TestCamera(const QString& folder, const QString& path = QStringLiteral("/stream"))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/Support/rtsp_test_camera.py"), QStringLiteral("--port"),
                         QStringLiteral("0"), QStringLiteral("--path"), path, QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--tls-cert"),
                         folder + QStringLiteral("/cert.pem"), QStringLiteral("--tls-key"), folder + QStringLiteral("/key.pem")});
        test::waitUntil([this] {
            m_output += m_process.readAllStandardOutput();
            for (const QByteArray& line : m_output.split('\n')) {
                if (line.startsWith("ready "))
                    m_port = line.mid(6).trimmed().toInt();
            }
            return m_port != 0 || m_process.state() == QProcess::NotRunning;
        }, 20000);
    }
    ~TestCamera()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};

// A distinctive stream alias: no output of the tool may hold it.
const QString kAlias = QStringLiteral("Qx7SecretAliasK2");

using ToolRun = test::StreamToolRun;

ToolRun runStreamTool(const QStringList& arguments)
{
    return test::runStreamTool(arguments, {kAlias});
}

class UniFiProtectPlaybackTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(console.isValid());
        auto database = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
        ASSERT_TRUE(database.has_value());
        store = std::make_shared<OfflineDefaultsStore>(*database);
        system.id = QUuid(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
        system.name = QStringLiteral("Console");
        system.host = QStringLiteral("127.0.0.1");
        system.port = console.port();
        system.username = QStringLiteral("admin");
        system.password = QStringLiteral("secret");
        system.apiKey = QStringLiteral("key-1");
        camera.id = QUuid(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
        camera.name = QStringLiteral("Porch");
        camera.kind = CameraConnectionKind::uniFiProtect;
        UniFiProtectCameraReference reference;
        reference.systemID = system.id;
        reference.cameraID = QStringLiteral("cam1");
        camera.uniFiProtect = reference;
    }

    UniFiProtectClient::Options options(bool withCache = true)
    {
        UniFiProtectClient::Options made;
        if (withCache)
            made.cache = std::make_shared<UniFiProtectCameraCache>(test::temporaryHome() + QStringLiteral("/cache"));
        made.pins = std::make_shared<UniFiProtectCertificatePins>(store);
        return made;
    }

    // Starts the session and waits until it streams a video frame, or fails.
    static std::optional<QString> play(const std::shared_ptr<LiveStreamSession>& session)
    {
        [](std::shared_ptr<LiveStreamSession> session) -> QCoro::Task<> { co_await session->start(); }(session);
        bool streaming = false;
        bool frame = false;
        std::optional<QString> failure;
        test::waitUntil([&] {
            while (auto event = session->events()->tryNext()) {
                if (const auto* status = std::get_if<LiveStreamStatus>(&event->payload)) {
                    streaming = streaming || status->kind == LiveStreamStatus::Kind::streaming;
                    if (status->kind == LiveStreamStatus::Kind::failed)
                        failure = status->message;
                }
                frame = frame || std::holds_alternative<LiveVideoFrame>(event->payload);
            }
            return (streaming && frame) || failure;
        }, 30000);
        [](std::shared_ptr<LiveStreamSession> session) -> QCoro::Task<> { co_await session->stop(); }(session);
        test::waitUntil([] { return false; }, 200);
        if (failure)
            return failure;
        if (!streaming || !frame)
            return QStringLiteral("no video");
        return std::nullopt;
    }

    test::FakeProtectConsole console;
    std::shared_ptr<OfflineDefaultsStore> store;
    UniFiProtectSystemRecord system;
    CameraRecord camera;
};

} // namespace

TEST_F(UniFiProtectPlaybackTests, FirstPlayAfterARestartStreamsOverRtspsWithThePinnedCertificate)
{
    TestCamera rtsps(test::temporaryHome() + QStringLiteral("/console-a"));
    ASSERT_NE(rtsps.port(), 0);
    console.rtspsPort = rtsps.port();
    {
        UniFiProtectSessionRegistry before(options());
        ASSERT_TRUE(await(before.client(system)->bootstrap(false)));
    }

    // A restart: the list and the pin come from disk, nothing is asked of the console first.
    const qsizetype requests = console.requestCount();
    UniFiProtectSessionRegistry registry(options());
    registry.prewarm({system});
    LiveSessionFactory::Dependencies dependencies = LiveSessionFactory::standardDependencies();
    dependencies.uniFiProtect = &registry;
    std::optional<LiveSessionFactory::RtspSessionRequest> seen;
    const auto makeRtsp = dependencies.makeRtspSession;
    dependencies.makeRtspSession = [&](const LiveSessionFactory::RtspSessionRequest& request) {
        seen = request;
        return makeRtsp(request);
    };
    test::LogCapture log;
    const auto made = await(LiveSessionFactory(dependencies).make(camera, {system}));
    ASSERT_TRUE(made) << made.error().errorDescription().toStdString();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->serverCertificate, console.certificate->certificate.toDer());
    EXPECT_EQ(seen->rtpBehavior, RtspRtpBehavior::uniFiProtect);
    EXPECT_EQ(seen->transport, CameraTransportMode::tcp);
    EXPECT_EQ(console.requestCount(), requests);
    EXPECT_EQ(play(made->session), std::nullopt);
    const auto created = log.containing(QStringLiteral("Creating RTSP live session from UniFi Protect camera="));
    ASSERT_EQ(created.size(), 1);
    EXPECT_TRUE(created[0].contains(QStringLiteral("streamURL=rtsps://127.0.0.1:%1 ").arg(rtsps.port()))) << created[0].toStdString();
    for (const auto& line : log.lines()) {
        if (line.contains(QStringLiteral("Protect")) && !line.contains(QStringLiteral("rtpBehavior="))) {
            EXPECT_FALSE(line.contains(QStringLiteral("/stream"))) << line.toStdString();
        }
    }

    // The PTZ factory gets the Protect maker from the same registry.
    const auto controller = await(PTZControllerFactory::makeController(camera, {system}));
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->controller);
}

TEST_F(UniFiProtectPlaybackTests, PlayFailsWithASentenceAfterACertificateSwap)
{
    {
        UniFiProtectSessionRegistry before(options(false));
        ASSERT_TRUE(await(before.client(system)->bootstrap(false)));
    }
    console.swapCertificate();
    UniFiProtectSessionRegistry registry(options(false));
    LiveSessionFactory::Dependencies dependencies = LiveSessionFactory::standardDependencies();
    dependencies.uniFiProtect = &registry;
    const auto made = await(LiveSessionFactory(dependencies).make(camera, {system}));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text(), "The certificate of 127.0.0.1 has changed.");

    CameraRecord orphan = camera;
    orphan.uniFiProtect.reset();
    EXPECT_EQ(await(LiveSessionFactory(dependencies).make(orphan, {system})).error().text(),
              "This camera is missing its UniFi Protect reference. Edit the camera and select it again from UniFi Protect.");
    EXPECT_EQ(await(LiveSessionFactory(dependencies).make(camera, {})).error().text(),
              "The UniFi Protect system for Porch is not configured. Add the UniFi Protect system again, then select the camera.");
}

TEST_F(UniFiProtectPlaybackTests, RegistryKeepsOneClientPerConsoleAndAppliesEdits)
{
    UniFiProtectSessionRegistry registry(options(false));
    auto* first = registry.client(system);
    EXPECT_EQ(registry.client(system), first);
    UniFiProtectSystemRecord edited = system;
    edited.apiKey.reset();
    EXPECT_EQ(registry.client(edited), first);
    EXPECT_FALSE(first->system().usesAPIKey());
    registry.prune({});
    EXPECT_NE(registry.client(system), nullptr);
}

// orlentis-stream --protect resolves the camera through the fake console and plays it over RTSPS,
// in the plain build and through the playback path (the session factory's Protect branch), its
// log lines shown.
TEST_F(UniFiProtectPlaybackTests, StreamToolResolvesAndPlaysAProtectCamera)
{
    console.streamAlias = kAlias;
    TestCamera rtsps(test::temporaryHome() + QStringLiteral("/console-a"), u'/' + kAlias);
    ASSERT_NE(rtsps.port(), 0);
    console.rtspsPort = rtsps.port();
    for (const bool play : {false, true}) {
        SCOPED_TRACE(play ? "--play" : "plain");
        QStringList arguments{QStringLiteral("--protect"), QStringLiteral("https://127.0.0.1:%1").arg(console.port()),
                              QStringLiteral("--api-key"), QStringLiteral("key-1"), QStringLiteral("--camera"),
                              QStringLiteral("cam1"), QStringLiteral("--seconds"), QStringLiteral("6"), QStringLiteral("--verbose")};
        if (play)
            arguments << QStringLiteral("--play");
        const ToolRun run = runStreamTool(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        // The plain build reports the session's last status, which its stop made "stopped".
        EXPECT_EQ(run.json.value(QStringLiteral("status")).toString(), play ? QStringLiteral("streaming") : QStringLiteral("stopped"));
        if (play) {
            EXPECT_GT(run.json.value(QStringLiteral("framesPainted")).toDouble(), 0);
            // The playback path's session comes from the factory's Protect branch, as in the application.
            EXPECT_TRUE(run.errors.contains(QStringLiteral("Creating RTSP live session from UniFi Protect camera="))) << run.errors.toStdString();
        } else {
            EXPECT_GT(run.json.value(QStringLiteral("video")).toObject().value(QStringLiteral("frames")).toDouble(), 0);
        }
        const QJsonObject protect = run.json.value(QStringLiteral("protect")).toObject();
        EXPECT_EQ(protect.value(QStringLiteral("streamAddress")).toString(), QStringLiteral("rtsps://127.0.0.1:%1").arg(rtsps.port()));
        EXPECT_TRUE(protect.value(QStringLiteral("pinnedCertificate")).toBool());
        EXPECT_FALSE(run.output.contains("key-1"));
        EXPECT_TRUE(run.errors.contains(QStringLiteral("rtsps://127.0.0.1:%1").arg(rtsps.port()))) << "the log names the host";
    }
}

// The tool keeps the console's certificate in the profile's stored pins, as the application does:
// a later run refuses a changed certificate before sending anything, and says so in its object.
TEST_F(UniFiProtectPlaybackTests, StreamToolRefusesAConsoleWhoseCertificateChangedSinceAnEarlierRun)
{
    const QStringList arguments{QStringLiteral("--protect"), QStringLiteral("https://127.0.0.1:%1").arg(console.port()),
                                QStringLiteral("--api-key"), QStringLiteral("key-1"), QStringLiteral("--camera"),
                                QStringLiteral("cam1"), QStringLiteral("--seconds"), QStringLiteral("1")};
    runStreamTool(arguments); // no stream behind the console: only the pin matters
    ASSERT_FALSE(console.requests("GET", "/proxy/protect/integration/v1/cameras/cam1").isEmpty());
    console.swapCertificate();
    const qsizetype before = console.requestCount();
    const ToolRun refused = runStreamTool(arguments);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.json.value(QStringLiteral("status")).toString(), QStringLiteral("failed")) << refused.output.constData();
    EXPECT_EQ(refused.json.value(QStringLiteral("error")).toString(), QStringLiteral("The certificate of 127.0.0.1 has changed."));
    EXPECT_EQ(refused.json.value(QStringLiteral("protect")).toObject().value(QStringLiteral("camera")).toString(),
              QStringLiteral("cam1"));
    EXPECT_EQ(console.requestCount(), before) << "a request reached the console";
}

// A console's text reaches the terminal plain and short: no escape sequence, no 5,000 characters.
TEST_F(UniFiProtectPlaybackTests, StreamToolPrintsAConsolesTextPlainAndShort)
{
    console.cameras[0].insert(QStringLiteral("name"), QStringLiteral("\x1b]0;owned\x07\x1b[2J") + QString(5000, u'A'));
    console.cameras[0].insert(QStringLiteral("state"), QStringLiteral("DISCONNECTED"));
    const ToolRun run = runStreamTool({QStringLiteral("--protect"), QStringLiteral("https://127.0.0.1:%1").arg(console.port()),
                                       QStringLiteral("--api-key"), QStringLiteral("key-1"), QStringLiteral("--camera"),
                                       QStringLiteral("cam1"), QStringLiteral("--seconds"), QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    const QString error = run.json.value(QStringLiteral("error")).toString();
    EXPECT_TRUE(error.contains(QStringLiteral("UniFi Protect reports ]0;owned[2JAAA"))) << run.output.left(200).constData();
    EXPECT_LT(error.size(), 400);
    for (const QString& text : {QString::fromUtf8(run.output), run.errors}) {
        EXPECT_FALSE(text.contains(u'\x1b'));
        EXPECT_FALSE(text.contains(u'\x07'));
        EXPECT_LT(text.size(), 2000);
    }
}

// The event verb's exit status says whether its stream was up: 0 connected, 1 refused.
TEST_F(UniFiProtectPlaybackTests, StreamToolEventsExitWithTheStreamsOutcome)
{
    struct Case {
        const char* key;
        int exitCode;
        const char* status;
    };
    for (const Case& c : {Case{"key-1", 0, "ok"}, Case{"key-2", 1, "failed"}}) {
        SCOPED_TRACE(c.key);
        const ToolRun run = runStreamTool({QStringLiteral("--protect-events"), QStringLiteral("https://127.0.0.1:%1").arg(console.port()),
                                           QStringLiteral("--api-key"), QString::fromLatin1(c.key), QStringLiteral("--camera"),
                                           QStringLiteral("cam1"), QStringLiteral("--seconds"), QStringLiteral("3")});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.constData();
        const QList<QByteArray> lines = run.output.trimmed().split('\n');
        const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object().value(QStringLiteral("summary")).toObject();
        EXPECT_EQ(summary.value(QStringLiteral("status")).toString(), QString::fromLatin1(c.status)) << run.output.constData();
    }
}

namespace {

// Recovery delays and health ticks on the test's clock: work runs once the clock has passed its time.
class ClockSchedule {
public:
    explicit ClockSchedule(std::shared_ptr<nimbra::ManualMonotonicClock> clock) : m_clock(std::move(clock)) {}
    LivePlaybackViewModel::Schedule schedule()
    {
        return [this](std::chrono::nanoseconds delay, std::function<void()> work) -> std::function<void()> {
            auto cancelled = std::make_shared<bool>(false);
            m_entries.push_back({m_clock->now() + delay, std::move(work), cancelled});
            return [cancelled] { *cancelled = true; };
        };
    }
    void fireDue()
    {
        std::vector<Entry> due;
        std::vector<Entry> later;
        for (auto& entry : m_entries)
            (entry.at <= m_clock->now() ? due : later).push_back(std::move(entry));
        m_entries = std::move(later);
        for (auto& entry : due) {
            if (!*entry.cancelled) {
                *entry.cancelled = true;
                entry.work();
            }
        }
    }

private:
    struct Entry {
        nimbra::MonotonicClock::TimePoint at;
        std::function<void()> work;
        std::shared_ptr<bool> cancelled;
    };
    std::shared_ptr<nimbra::ManualMonotonicClock> m_clock;
    std::vector<Entry> m_entries;
};

} // namespace

// A serving console whose camera has no stream yet, or is disconnected, is asked about it no more
// often than a console that is down: whatever the number of views, a few times a minute.
TEST_F(UniFiProtectPlaybackTests, CamerasThatCannotPlayYetAreAskedAsSeldomAsADownConsole)
{
    for (const bool apiKey : {true, false}) {
        SCOPED_TRACE(apiKey ? "API key" : "local account");
        UniFiProtectSystemRecord record = system;
        if (!apiKey)
            record.apiKey.reset();
        auto wall = std::make_shared<nimbra::ManualWallClock>(nimbra::Date::fromSecondsSinceReferenceDate(8e8));
        auto made = options(false);
        made.clock = wall;
        UniFiProtectRequestPacer pacer;
        made.pacer = &pacer;
        UniFiProtectSessionRegistry registry(made);
        auto monotonic = std::make_shared<nimbra::ManualMonotonicClock>();
        ClockSchedule recoveries(monotonic);
        ClockSchedule ticks(monotonic);
        LiveSessionFactory::Dependencies factory = LiveSessionFactory::standardDependencies();
        factory.uniFiProtect = &registry;
        auto dependencies = LivePlaybackViewModel::standardDependencies(store, [record] { return QList<UniFiProtectSystemRecord>{record}; });
        // The factory outlives the sessions it is making: its coroutine runs on it.
        auto sessions = std::make_shared<LiveSessionFactory>(factory);
        dependencies.makeSession = [sessions](CameraRecord camera, QList<UniFiProtectSystemRecord> systems) {
            return sessions->make(std::move(camera), std::move(systems));
        };
        dependencies.uniFiProtect = &registry;
        dependencies.clock = monotonic;
        dependencies.schedule = recoveries.schedule();
        dependencies.scheduleHealth = ticks.schedule();
        dependencies.jitter = [](std::uint64_t) { return std::uint64_t(0); };
        dependencies.takesSnapshots = false;

        // cam1 has no stream yet; cam2 is disconnected. Three views of cam1, one of cam2.
        console.starting = true;
        console.cameras[1].insert(QStringLiteral("state"), QStringLiteral("DISCONNECTED"));
        std::vector<std::unique_ptr<LivePlaybackViewModel>> views;
        for (const QString& id : {QStringLiteral("cam1"), QStringLiteral("cam1"), QStringLiteral("cam1"), QStringLiteral("cam2")}) {
            CameraRecord played = camera;
            played.id = QUuid::createUuid();
            played.uniFiProtect->systemID = record.id;
            played.uniFiProtect->cameraID = id;
            played.uniFiProtect->channelID = 0;
            played.uniFiProtect->rtspAlias = QStringLiteral("stream");
            played.uniFiProtect->streamURL = QStringLiteral("rtsps://127.0.0.1:7441/stream?enableSrtp");
            views.push_back(std::make_unique<LivePlaybackViewModel>(played, 1, dependencies));
        }
        for (auto& view : views)
            view->start();
        const auto settled = [&] {
            return std::all_of(views.begin(), views.end(), [](const auto& view) {
                return view->isRecoveryPending() || view->errorMessage().has_value();
            });
        };
        ASSERT_TRUE(test::waitUntil(settled, 10000));
        // Reads of each camera by minute: its document (API key), or the console's list.
        std::map<QByteArray, std::vector<int>> reads;
        int minute = 0;
        const QByteArray listPath = "/proxy/protect/api/bootstrap";
        console.override = [&](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
            const QByteArray path = request.target.split('?').value(0);
            for (const QByteArray& read : {QByteArray("/proxy/protect/integration/v1/cameras/cam1"),
                                          QByteArray("/proxy/protect/integration/v1/cameras/cam2"), listPath}) {
                if (path == read) {
                    auto& counts = reads[read];
                    counts.resize(8);
                    ++counts[std::size_t(minute)];
                }
            }
            return std::nullopt;
        };
        for (int second = 1; second <= 7 * 60; ++second) {
            monotonic->advance(std::chrono::seconds(1));
            wall->advance(1);
            minute = std::min(second / 60, 7);
            recoveries.fireDue();
            ticks.fireDue();
            test::waitUntil(settled, 5000);
        }
        console.override = {};
        // No read is under way when the views and the registry go.
        ASSERT_TRUE(test::waitUntil(settled, 20000));
        ASSERT_FALSE(reads.empty());
        for (const auto& [path, counts] : reads) {
            std::string shown;
            for (const int count : counts)
                shown += std::to_string(count) + " ";
            std::cout << "[ protect pace ] " << path.toStdString() << " reads a minute: " << shown << std::endl;
            // As a down console is asked: every 10 s from the second minute, once a minute from the sixth.
            for (std::size_t at = 1; at < 5; ++at)
                EXPECT_LE(counts[at], 7) << path.toStdString() << " in minute " << at + 1 << ": " << shown;
            for (std::size_t at = 5; at < 7; ++at)
                EXPECT_LE(counts[at], 2) << path.toStdString() << " in minute " << at + 1 << ": " << shown;
        }
        console.starting = false;
        console.cameras[1].insert(QStringLiteral("state"), QStringLiteral("CONNECTED"));
    }
}
