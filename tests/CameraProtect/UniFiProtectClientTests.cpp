#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraProtect/UniFiProtectClient.h"
#include "CameraProtect/UniFiProtectPTZController.h"

#include "FakeProtectConsole.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/ChildMemory.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/LogCapture.h"
#include "Support/QtWarnings.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<T> result;
    [](QCoro::Task<T> task, std::optional<T>& out) -> QCoro::Task<> { out.emplace(co_await std::move(task)); }(std::move(task), result);
    test::waitUntil([&] { return result.has_value(); }, timeoutMs);
    EXPECT_TRUE(result.has_value()) << "the call did not finish";
    return std::move(*result);
}

const nimbra::Date kStart = nimbra::Date::fromSecondsSinceReferenceDate(8e8);

class UniFiProtectClientTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(console.isValid());
        auto database = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
        ASSERT_TRUE(database.has_value());
        store = std::make_shared<OfflineDefaultsStore>(*database);
    }

    UniFiProtectSystemRecord system(bool apiKey) const
    {
        UniFiProtectSystemRecord record;
        record.id = QUuid(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
        record.name = QStringLiteral("Console");
        record.host = QStringLiteral("127.0.0.1");
        record.port = console.port();
        record.username = QStringLiteral("admin");
        record.password = QStringLiteral("secret");
        if (apiKey)
            record.apiKey = QStringLiteral("key-1");
        return record;
    }

    UniFiProtectClient::Options options()
    {
        UniFiProtectClient::Options made;
        made.cache = std::make_shared<UniFiProtectCameraCache>(test::temporaryHome() + QStringLiteral("/cache/Orlentis/UniFiProtectCameras"));
        // A restart: the pins come back from the device-local store, not from memory.
        made.pins = std::make_shared<UniFiProtectCertificatePins>(store);
        made.clock = clock;
        made.pacer = &pacer;
        return made;
    }

    static UniFiProtectCameraReference reference(const QString& cameraID)
    {
        UniFiProtectCameraReference made;
        made.systemID = QUuid(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
        made.cameraID = cameraID;
        return made;
    }

    test::FakeProtectConsole console;
    std::shared_ptr<OfflineDefaultsStore> store;
    std::shared_ptr<nimbra::ManualWallClock> clock = std::make_shared<nimbra::ManualWallClock>(kStart);
    UniFiProtectRequestPacer pacer;
};

} // namespace

TEST_F(UniFiProtectClientTests, LoginSendsTheSessionCookieAndTheRotatedToken)
{
    UniFiProtectClient client(system(false), options());
    const auto loaded = await(client.bootstrap(false));
    ASSERT_TRUE(loaded) << loaded.error().sentence().toStdString();
    EXPECT_EQ(loaded->cameras.size(), 2);

    const auto logins = console.requests("POST", "/api/auth/login");
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(logins[0].body).object().value(QStringLiteral("username")).toString(), "admin");
    EXPECT_EQ(logins[0].header("X-CSRF-Token"), QByteArray("csrf-1"));
    const auto bootstraps = console.requests("GET", "/proxy/protect/api/bootstrap");
    ASSERT_EQ(bootstraps.size(), 1);
    EXPECT_EQ(bootstraps[0].header("Cookie"), QByteArray(test::FakeProtectConsole::kCookie));
    EXPECT_EQ(bootstraps[0].header("X-CSRF-Token"), QByteArray("csrf-2"));
    EXPECT_FALSE(bootstraps[0].header("X-API-KEY"));

    // Fresh for 30 s: no second request; the console's identity refines the record.
    ASSERT_TRUE(await(client.bootstrap(false)));
    EXPECT_EQ(console.requests("GET", "/proxy/protect/api/bootstrap").size(), 1);
    const auto refined = await(client.currentSystemRecord());
    ASSERT_TRUE(refined && refined->identity);
    EXPECT_EQ(refined->identity->hardwareID.value_or(QString()).toStdString(), "HW1");
    EXPECT_EQ(client.serverCertificate(), console.certificate->certificate.toDer());
}

TEST_F(UniFiProtectClientTests, ConcurrentLoadsShareOneRequest)
{
    UniFiProtectClient client(system(true), options());
    std::optional<UniFiProtectClient::Result<UniFiProtectBootstrap>> first;
    std::optional<UniFiProtectClient::Result<UniFiProtectBootstrap>> second;
    [](UniFiProtectClient& client, auto& out) -> QCoro::Task<> { out.emplace(co_await client.bootstrap(false)); }(client, first);
    [](UniFiProtectClient& client, auto& out) -> QCoro::Task<> { out.emplace(co_await client.bootstrap(false)); }(client, second);
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }, 20000));
    ASSERT_TRUE(*first);
    ASSERT_TRUE(*second);
    EXPECT_EQ(console.requests("GET", "/proxy/protect/integration/v1/cameras").size(), 1);
    // One stream document per camera, fetched in display-name order.
    const auto streams = console.server->requests();
    QStringList order;
    for (const auto& request : streams) {
        if (request.target.endsWith("/rtsps-stream"))
            order.append(QString::fromUtf8(request.target));
    }
    EXPECT_EQ(order, (QStringList{"/proxy/protect/integration/v1/cameras/cam2/rtsps-stream",
                                  "/proxy/protect/integration/v1/cameras/cam1/rtsps-stream"}));
    EXPECT_EQ(streams.first().header("X-API-KEY"), QByteArray("key-1"));
    EXPECT_FALSE(streams.first().header("Cookie"));
}

TEST_F(UniFiProtectClientTests, StatusTableGivesTextsLatchesAndCooldowns)
{
    struct Case {
        const char* name;
        bool apiKey;
        QByteArray method;
        QString path;
        bool latchUnauthorized;
        std::optional<QString> forbiddenMessage;
        test::FakeAnswer answer;
        QString text;
        bool latched;
        std::optional<double> cooldown;
    };
    const QString apiKeyText = QStringLiteral(
        "Protect rejected the API key or its permissions. Check the key, wait at least one minute, then choose Retry on the "
        "camera or Refresh in the library. Automatic login retries are stopped.");
    const QString accountText = QStringLiteral(
        "Protect rejected the local account or its permissions. Check the credentials, wait at least one minute, then "
        "choose Retry on the camera or Refresh in the library. Automatic login retries are stopped.");
    const QString port = QString::number(console.port());
    const auto status = [](int code, QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        return test::FakeAnswer{.status = code, .headers = std::move(headers)};
    };
    const Case cases[] = {
        {"401 api key", true, "GET", "/x", true, {}, status(401), apiKeyText, true, 60},
        {"401 account", false, "GET", "/x", true, {}, status(401), accountText, true, 60},
        {"401 unlatched", false, "GET", "/x", false, {}, status(401), {}, false, {}},
        {"403 get", false, "GET", "/x", true, {}, status(403), accountText, true, 60},
        {"403 post", true, "POST", "/x", true, {}, status(403),
         "This Protect account or API key does not have permission to enable streams. Enable RTSP in Protect, or use a key "
         "with camera management permission.",
         false, {}},
        {"403 forbidden message", false, "POST", "/x", true, QStringLiteral("No PTZ."), status(403), "No PTZ.", false, {}},
        {"403 login", false, "POST", "/api/auth/login", true, {}, status(403), accountText, true, 60},
        {"429 account no header", false, "GET", "/x", true, {}, status(429), {}, false, 300},
        {"429 account zero", false, "GET", "/x", true, {}, status(429, {{"Retry-After", "0"}}), {}, false, 60},
        {"429 account 1e9", false, "GET", "/x", true, {}, status(429, {{"Retry-After", "1e9"}}), {}, false, 600},
        {"429 api key unreadable", true, "GET", "/x", true, {}, status(429, {{"Retry-After", "30s"}}), {}, false, 300},
        {"503", false, "GET", "/x", true, {}, status(503),
         "127.0.0.1:" + port + " is not serving yet (HTTP 503): the console may be starting or updating. Orlentis keeps trying.",
         false, 3},
        {"404", false, "GET", "/x", true, {}, status(404), "Protect could not complete the request.", false, {}},
        {"login 500", false, "POST", "/api/auth/login", true, {}, status(500),
         "127.0.0.1:" + port + " could not sign Orlentis in yet (HTTP 500): the console may still be starting. Orlentis keeps trying.",
         false, 3},
        {"login 400", false, "POST", "/api/auth/login", true, {}, status(400),
         "127.0.0.1:" + port + " answered the sign-in with HTTP 400 instead of a session. Orlentis tries again in a minute.",
         false, 60},
        {"302 other port", false, "GET", "/x", true, {}, status(302, {{"Location", "https://127.0.0.1:7443/"}}),
         "Protect answers on port 7443 at 127.0.0.1, not " + port + ". Change the port to 7443.", false, {}},
        {"302 other host", false, "GET", "/x", true, {}, status(302, {{"Location", "https://unifi.invalid/login"}}),
         "127.0.0.1:" + port + " redirected Orlentis to unifi.invalid. Enter the local IP address of the console that runs "
                               "Protect, not a UniFi website.",
         false, {}},
        {"302 no location", false, "GET", "/x", true, {}, status(302),
         "127.0.0.1:" + port + " redirected Orlentis instead of answering as Protect. Enter the local address of the console "
                               "that runs Protect.",
         false, {}},
    };
    for (const auto& c : cases) {
        UniFiProtectClient client(system(c.apiKey), options());
        const qsizetype before = console.requestCount();
        console.override = [&](const test::CapturedRequest&) { return std::optional(c.answer); };
        const auto result = await(client.send(UniFiProtectClient::Request{
            .path = c.path, .method = c.method, .latchUnauthorized = c.latchUnauthorized, .forbiddenMessage = c.forbiddenMessage}));
        ASSERT_FALSE(result) << c.name;
        if (!c.text.isEmpty()) {
            EXPECT_EQ(result.error().text().toStdString(), c.text.toStdString()) << c.name;
        }
        // A console limiting requests or not serving yet is said in a person's words, not by its status.
        if (c.answer.status == 429 || c.answer.status >= 500) {
            EXPECT_FALSE(result.error().sentence().contains(QStringLiteral("Network request failed"))) << result.error().sentence().toStdString();
        }
        EXPECT_EQ(client.authenticationFailure().has_value(), c.latched) << c.name;
        if (c.cooldown) {
            ASSERT_TRUE(client.nextRequestDate()) << c.name;
            EXPECT_NEAR(client.nextRequestDate()->secondsSince(kStart), *c.cooldown, 0.001) << c.name;
            // Cooling down: the next request fails at once without reaching the console.
            const auto again = await(client.send(UniFiProtectClient::Request{.path = QStringLiteral("/y")}));
            EXPECT_FALSE(again) << c.name;
        } else {
            EXPECT_FALSE(client.nextRequestDate()) << c.name;
        }
        EXPECT_EQ(console.requestCount() - before, 1) << c.name;
    }
    console.override = {};
}

// A console that goes down while its cameras play, for each way of signing in, with the login
// fresh or due: only the console refusing the credentials stops the retries; whatever else it
// does (no answer, a server error while starting, dropping the session), the list loads at the
// first try one playback retry interval after it serves again, or once the next login is due
// when the console accepted one while it was down.
TEST_F(UniFiProtectClientTests, OnlyARefusedLoginStopsRetriesWhileTheConsoleIsDown)
{
    enum class Down { refusingConnections, answering502, listRefusedThenUnreachable, loginRefused, back };
    const std::pair<Down, const char*> states[] = {
        {Down::refusingConnections, "refusing connections"},
        {Down::answering502, "login answered 502"},
        {Down::listRefusedThenUnreachable, "401 on the list then unreachable"},
        {Down::loginRefused, "login refused"},
        {Down::back, "console back"},
    };
    // The shortest wait between a Protect camera's playback retries once it settles.
    constexpr double kRetryInterval = 4;
    const QString listPath = QStringLiteral("/proxy/protect/api/bootstrap");
    const QString keyListPath = QStringLiteral("/proxy/protect/integration/v1/cameras");
    for (const bool apiKey : {true, false}) {
        for (const bool loginDue : {false, true}) {
            for (const auto& [down, stateName] : states) {
                const std::string name = std::string(apiKey ? "api key, " : "local account, ") + (loginDue ? "login due, " : "login fresh, ")
                                         + stateName;
                console.override = {};
                ASSERT_TRUE(console.server->start()) << name;
                clock->set(kStart);
                UniFiProtectClient client(system(apiKey), options());
                ASSERT_TRUE(await(client.bootstrap(true))) << name;
                // Signed in a while ago, within the session's lifetime or past it.
                clock->advance(loginDue ? UniFiProtectClient::kLoginLifetime + 1 : UniFiProtectClient::kLoginSpacing);

                switch (down) {
                case Down::refusingConnections:
                    console.server->stop();
                    break;
                case Down::answering502:
                    console.override = [](const test::CapturedRequest&) { return std::optional(test::FakeAnswer::json(502, "{}")); };
                    break;
                case Down::listRefusedThenUnreachable:
                    // The console dropped every session and goes down right after saying so.
                    console.override = [&](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
                        const QString path = QString::fromUtf8(request.target.split('?').value(0));
                        if (path != listPath && path != keyListPath)
                            return std::nullopt;
                        console.server->stop(false);
                        return test::FakeAnswer::json(401, "{}");
                    };
                    break;
                case Down::loginRefused:
                    console.override = [&](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
                        const QString path = QString::fromUtf8(request.target.split('?').value(0));
                        if (path == QStringLiteral("/api/auth/login") || path == keyListPath)
                            return test::FakeAnswer::json(401, "{}");
                        if (path == listPath)
                            return test::FakeAnswer::json(401, "{}");
                        return std::nullopt;
                    };
                    break;
                case Down::back:
                    break;
                }

                const auto whileDown = await(client.bootstrap(true));
                // The console refusing the key, or the credentials, is the one final answer.
                const bool refused = down == Down::loginRefused || (apiKey && down == Down::listRefusedThenUnreachable);
                if (down == Down::back) {
                    EXPECT_TRUE(whileDown) << name << ": " << whileDown.error().sentence().toStdString();
                    continue;
                }
                ASSERT_FALSE(whileDown) << name;
                const OrlentisError error = whileDown.error().asOrlentisError();
                EXPECT_EQ(LivePlaybackViewModel::isRecoverableStartupFailure(error), !refused) << name << ": " << error.errorDescription().toStdString();
                EXPECT_EQ(client.authenticationFailure().has_value(), refused) << name;
                if (refused)
                    continue;

                // The console serves again; one retry interval later the list loads (logins the
                // console accepted keep their spacing; a login answered 502 never reached it).
                console.override = {};
                ASSERT_TRUE(console.server->start()) << name;
                const bool answeredALogin = !apiKey && loginDue && down == Down::listRefusedThenUnreachable;
                clock->advance(answeredALogin ? UniFiProtectClient::kLoginSpacing : kRetryInterval);
                const auto served = await(client.bootstrap(true));
                EXPECT_TRUE(served) << name << ": " << served.error().sentence().toStdString();
            }
        }
    }
    console.override = {};
}

// Whatever a console answers its logins with, short of refusing the credentials, it is asked
// to sign Orlentis in a few times a minute at most, however often its cameras retry; a gateway's 502
// is no login answered and is paced as a console that is down. The words say what it answered, the
// camera keeps trying, and once the console serves the list loads.
TEST_F(UniFiProtectClientTests, LoginsStayAtAFewAMinuteWhateverTheConsoleAnswers)
{
    struct Case {
        const char* name;
        int loginStatus;
        bool cookie;
        int listStatus;
        QString words;
        int pageStatus = 200;
        bool answersAsLogin = true;
    };
    const Case cases[] = {
        {"signed in, list refused", 200, true, 401, "accepted the sign-in but not yet the camera list"},
        {"everything 502", 502, false, 502, "could not sign Orlentis in yet (HTTP 502)", 502, false},
        {"login 400", 400, false, 200, "answered the sign-in with HTTP 400 instead of a session"},
        {"login 404", 404, false, 200, "answered the sign-in with HTTP 404 instead of a session"},
        {"login without a session cookie", 200, false, 200, "accepted the sign-in but sent no session cookie"},
    };
    // An answer read to its end is never aborted as well (Qt then warns of a second error).
    test::QtWarnings warnings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->set(kStart);
        console.override = [&c](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
            const QByteArray path = request.target.split('?').value(0);
            if (path == "/" && c.pageStatus != 200)
                return test::FakeAnswer::json(c.pageStatus, "{}");
            if (path == "/api/auth/login") {
                test::FakeAnswer answer = test::FakeAnswer::json(c.loginStatus, "{}");
                if (c.cookie)
                    answer.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", QByteArray(test::FakeProtectConsole::kCookie) + "; Path=/; Secure"));
                answer.headers.append(std::pair<QByteArray, QByteArray>("X-Updated-CSRF-Token", "csrf-2"));
                return answer;
            }
            if (path == "/proxy/protect/api/bootstrap" && c.listStatus != 200)
                return test::FakeAnswer::json(c.listStatus, "{}");
            return std::nullopt;
        };
        UniFiProtectClient client(system(false), options());
        const qsizetype logins = console.requests("POST", "/api/auth/login").size();
        // Cameras asking every second for two minutes.
        for (int second = 0; second < 120; ++second) {
            const auto attempt = await(client.bootstrap(true));
            ASSERT_FALSE(attempt) << second;
            const OrlentisError error = attempt.error().asOrlentisError();
            ASSERT_TRUE(LivePlaybackViewModel::isRecoverableStartupFailure(error)) << error.errorDescription().toStdString();
            EXPECT_FALSE(LivePlaybackViewModel::isFatalStreamFailure(error.errorDescription())) << error.errorDescription().toStdString();
            EXPECT_TRUE(attempt.error().sentence().contains(c.words)) << attempt.error().sentence().toStdString();
            clock->advance(1);
        }
        EXPECT_FALSE(client.authenticationFailure().has_value());
        const qsizetype made = console.requests("POST", "/api/auth/login").size() - logins;
        EXPECT_GE(made, 2);
        if (c.answersAsLogin) {
            EXPECT_LE(made, 2 * (60 / int(UniFiProtectClient::kLoginSpacing)) + 1);
        } else {
            EXPECT_LE(made, int(60 / UniFiProtectClient::kUnreachableCooldown) + int(60 / UniFiProtectClient::kDownCooldown) + 1);
        }

        console.override = {};
        clock->advance(UniFiProtectClient::kSlowRetry);
        const auto served = await(client.bootstrap(true));
        EXPECT_TRUE(served) << served.error().sentence().toStdString();
    }
    console.override = {};
    EXPECT_TRUE(warnings.collected().filter(QStringLiteral("Internal problem")).isEmpty()) << warnings.text();
}

// A console that restarts while its cameras play: the stream that failed is not played again
// from the list read before it (its alias only answers 404 now), whether or not the console can be
// asked; one retry interval after the console serves again, the new alias resolves.
TEST_F(UniFiProtectClientTests, AStreamThatFailedIsReadAgainAndNeverPlayedFromTheListBeforeIt)
{
    for (const bool apiKey : {true, false}) {
        SCOPED_TRACE(apiKey ? "API key" : "local account");
        ASSERT_TRUE(console.server->start());
        clock->set(kStart);
        console.streamAlias = QStringLiteral("high-1");
        UniFiProtectClient client(system(apiKey), options());
        ASSERT_TRUE(await(client.bootstrap(true)));
        auto played = reference(QStringLiteral("cam1"));
        played.channelID = 0;
        const auto first = await(client.streamEndpoint(played, false));
        ASSERT_TRUE(first && first->channel) << first.error().sentence().toStdString();
        played.rtspAlias = first->channel->rtspAlias;
        played.streamURL = first->channel->streamURL;
        clock->advance(UniFiProtectClient::kFreshness + 1);

        // The stream fails as the console goes down.
        console.server->stop();
        console.streamAlias = QStringLiteral("high-2");
        client.expireStreams(played);
        const auto down = await(client.streamEndpoint(played, false));
        ASSERT_FALSE(down) << "played " << down->url.toString().toStdString() << " from the list read before the failure";
        EXPECT_TRUE(LivePlaybackViewModel::isRecoverableStartupFailure(down.error().asOrlentisError()))
            << down.error().sentence().toStdString();

        console.server->start();
        clock->advance(4);
        const auto served = await(client.streamEndpoint(played, false));
        ASSERT_TRUE(served) << served.error().sentence().toStdString();
        EXPECT_EQ(served->url.path(), QStringLiteral("/high-2"));
    }
    console.streamAlias = QStringLiteral("stream");
}

// Tiles of one console that failed together share the read their first retry makes: the streams
// read after a failure serve every camera that failed before that read.
TEST_F(UniFiProtectClientTests, OneReadAfterAFailureServesEveryTileOfTheConsoleThatFailedBeforeIt)
{
    console.lowStreamAlias = QStringLiteral("low");
    for (const bool apiKey : {true, false}) {
        SCOPED_TRACE(apiKey ? "API key" : "local account");
        clock->set(kStart);
        UniFiProtectClient client(system(apiKey), options());
        ASSERT_TRUE(await(client.bootstrap(true)));
        // High and Low of one camera, and (with the local account, whose list names all) another camera.
        QList<UniFiProtectCameraReference> tiles;
        for (const auto& [camera, channel] : {std::pair{QStringLiteral("cam1"), 0}, std::pair{QStringLiteral("cam1"), 2},
                                              std::pair{QStringLiteral("cam2"), 0}}) {
            if (apiKey && camera == QStringLiteral("cam2"))
                continue;
            auto played = reference(camera);
            played.channelID = channel;
            const auto first = await(client.streamEndpoint(played, false));
            ASSERT_TRUE(first && first->channel) << first.error().sentence().toStdString();
            played.rtspAlias = first->channel->rtspAlias;
            played.streamURL = first->channel->streamURL;
            tiles.append(played);
        }
        clock->advance(UniFiProtectClient::kFreshness + 1);
        for (const auto& played : tiles)
            client.expireStreams(played);
        // The local account reads the console's list; the API key reads the camera.
        const auto reads = [&] {
            return console.requests("GET", apiKey ? "/proxy/protect/integration/v1/cameras/cam1" : "/proxy/protect/api/bootstrap").size();
        };
        const qsizetype before = reads();
        for (const auto& played : tiles) {
            const auto again = await(client.streamEndpoint(played, false));
            ASSERT_TRUE(again) << again.error().sentence().toStdString();
        }
        EXPECT_EQ(reads() - before, 1);
    }
    console.lowStreamAlias.clear();
}

// A console that is down is asked once for all the views that retry together, whatever their
// number and whether it takes an API key (each view reads its own camera) or a local account (one
// list serves them all): the cooldown its one failure starts answers the others.
TEST_F(UniFiProtectClientTests, AConsoleThatIsDownIsAskedOnceForEveryViewThatRetriesTogether)
{
    for (const bool apiKey : {true, false}) {
        SCOPED_TRACE(apiKey ? "API key" : "local account");
        console.override = {};
        clock->set(kStart);
        UniFiProtectClient client(system(apiKey), options());
        ASSERT_TRUE(await(client.bootstrap(true)));
        // A camera window and a mosaic: each camera in two views, and a third view of each.
        QList<UniFiProtectCameraReference> views;
        for (const QString& camera : {QStringLiteral("cam1"), QStringLiteral("cam2")}) {
            auto played = reference(camera);
            played.channelID = 0;
            const auto first = await(client.streamEndpoint(played, false));
            ASSERT_TRUE(first && first->channel) << first.error().sentence().toStdString();
            played.rtspAlias = first->channel->rtspAlias;
            for (int view = 0; view < 3; ++view)
                views.append(played);
        }
        console.override = [](const test::CapturedRequest&) { return std::optional(test::FakeAnswer::json(502, "{}")); };
        clock->advance(UniFiProtectClient::kFreshness + 1);
        // The streams fail, and the first retry finds the console down.
        for (const auto& played : views)
            client.expireStreams(played);
        ASSERT_FALSE(await(client.streamEndpoint(views.front(), false)));
        for (const int round : {0, 1, 2}) {
            SCOPED_TRACE(round);
            clock->advance(UniFiProtectClient::kDownCooldown);
            const qsizetype before = console.requestCount();
            // Every view's shared retry, in the same moment.
            int ended = 0;
            for (const auto& played : views) {
                [](UniFiProtectClient& client, UniFiProtectCameraReference played, int& ended) -> QCoro::Task<> {
                    const auto result = co_await client.streamEndpoint(played, false);
                    EXPECT_FALSE(result);
                    ++ended;
                }(client, played, ended);
            }
            ASSERT_TRUE(test::waitUntil([&] { return ended == views.size(); }));
            EXPECT_EQ(console.requestCount() - before, 1);
        }
    }
    console.override = {};
}

// A console down for minutes is asked once a minute, yet the cameras play within seconds of it
// serving: while it takes no connection it is knocked on (no request), and the knock that connects
// reads the list at once; a console still starting then is read again at the end of each short
// wait. Nobody asking any more, nothing knocks.
TEST_F(UniFiProtectClientTests, AConsoleDownForMinutesIsReadWithinSecondsOfTakingConnectionsAgain)
{
    for (const bool apiKey : {true, false}) {
        SCOPED_TRACE(apiKey ? "API key" : "local account");
        console.override = {};
        ASSERT_TRUE(console.server->isListening() || console.server->start());
        clock->set(kStart);
        auto made = options();
        made.knockInterval = 200ms;
        UniFiProtectClient client(system(apiKey), made);
        QStringList listed;
        QObject::connect(&client, &UniFiProtectClient::camerasListed, &client,
                         [&](const QStringList& cameraIDs) { listed += cameraIDs; });
        auto played = reference(QStringLiteral("cam1"));
        played.channelID = 0;
        ASSERT_TRUE(await(client.streamEndpoint(played, false)));
        const QByteArray listPath = apiKey ? "/proxy/protect/integration/v1/cameras" : "/proxy/protect/api/bootstrap";
        const auto listReads = [&] { return console.requests("GET", listPath).size(); };

        // Down for six minutes: the camera's retries find it refusing, then cooling down a minute.
        console.server->stop();
        for (int minute = 0; minute < 7; ++minute) {
            clock->advance(UniFiProtectClient::kDownForLongCooldown + 1);
            client.expireStreams(played);
            ASSERT_FALSE(await(client.streamEndpoint(played, false)));
        }
        ASSERT_TRUE(client.nextRequestDate());
        EXPECT_NEAR(client.nextRequestDate()->secondsSince(clock->now()), UniFiProtectClient::kDownForLongCooldown, 1);
        const auto before = console.requestCount();
        test::waitUntil([] { return false; }, 600);
        EXPECT_EQ(console.requestCount(), before) << "a knock was a request";

        // It takes connections again while still starting (502), then serves: with the clock
        // still inside that minute, the list is read within a few knocks.
        listed.clear();
        const auto readsBefore = listReads();
        console.override = [](const test::CapturedRequest&) { return std::optional(test::FakeAnswer::json(502, "{}")); };
        ASSERT_TRUE(console.server->start());
        ASSERT_TRUE(test::waitUntil([&] { return console.requestCount() > before; }, 3000)) << "nothing knocked";
        test::waitUntil([] { return false; }, 600);
        const auto whileStarting = console.requestCount();
        EXPECT_LE(whileStarting - before, 2) << "a starting console was asked again within its short wait";
        console.override = {};
        clock->advance(UniFiProtectClient::kUnreachableCooldown + 0.5);
        EXPECT_TRUE(test::waitUntil([&] { return listed.contains(QStringLiteral("cam1")); }, 3000))
            << "the list was not read once the console served";
        EXPECT_GT(listReads(), readsBefore);
        EXPECT_FALSE(client.nextRequestDate() && *client.nextRequestDate() > clock->now());

        // Down again, with no camera asking for longer than the watch waits: no knock reads it.
        console.server->stop();
        client.expireStreams(played);
        ASSERT_FALSE(await(client.streamEndpoint(played, false)));
        clock->advance(UniFiProtectClient::kWatchPatience + 1);
        test::waitUntil([] { return false; }, 400);
        const auto unwatched = console.requestCount();
        ASSERT_TRUE(console.server->start());
        test::waitUntil([] { return false; }, 1000);
        EXPECT_EQ(console.requestCount(), unwatched) << "a console nobody asked for was read";
    }
    console.override = {};
}

// A stream the console stops offering is retried, first as a console that is still starting;
// minutes later the person is told to turn it on. Offered again, the count starts afresh.
TEST_F(UniFiProtectClientTests, AStreamSwitchedOffForMinutesAsksThePersonToTurnItOn)
{
    // As the person reads them, in the camera's window and on its tile.
    const QString starting = QStringLiteral(
        "Streaming connection failed: UniFi Protect does not offer this stream right now. Playback will resume when it does.");
    for (const bool apiKey : {true, false}) {
        SCOPED_TRACE(apiKey ? "API key" : "local account");
        console.starting = false;
        clock->set(kStart);
        UniFiProtectClient client(system(apiKey), options());
        auto played = reference(QStringLiteral("cam1"));
        played.channelID = 0;
        const auto first = await(client.streamEndpoint(played, false));
        ASSERT_TRUE(first && first->channel) << first.error().sentence().toStdString();
        played.rtspAlias = first->channel->rtspAlias;
        played.streamURL = first->channel->streamURL;

        console.starting = true;
        const auto textAfter = [&](double seconds) {
            clock->advance(seconds);
            client.expireStreams(played);
            const auto resolved = await(client.streamEndpoint(played, false));
            EXPECT_FALSE(resolved);
            if (resolved)
                return std::string();
            EXPECT_TRUE(LivePlaybackViewModel::isRecoverableStartupFailure(resolved.error().asOrlentisError()));
            return resolved.error().sentence().toStdString();
        };
        EXPECT_EQ(textAfter(1), starting.toStdString());
        EXPECT_EQ(textAfter(UniFiProtectClient::kSwitchedOffStreamPatience - 10), starting.toStdString());
        EXPECT_EQ(textAfter(11), UniFiProtectClient::switchedOffStreamText().toStdString());
        EXPECT_TRUE(UniFiProtectClient::switchedOffStreamText().startsWith(QStringLiteral("Turn on this stream in UniFi Protect, ")));

        // Read again once as long as a down console waits (a camera that cannot play is asked no more often).
        console.starting = false;
        clock->advance(UniFiProtectClient::kDownCooldown);
        client.expireStreams(played);
        ASSERT_TRUE(await(client.streamEndpoint(played, false)));
        console.starting = true;
        EXPECT_EQ(textAfter(UniFiProtectClient::kSwitchedOffStreamPatience - 10), starting.toStdString());
    }
    console.starting = false;
}

// A stream the console's RTSP server refuses though its list offers it: the views that retry
// together share one read of the console, as for a camera without its stream, and are told that
// the console refused it; the read comes no more often the longer it lasts, until it plays.
TEST_F(UniFiProtectClientTests, AStreamTheConsoleRefusesIsReadOnceForEveryViewThatRetriesTogether)
{
    const struct {
        const char* name;
        bool apiKey;
        const char* read; // the path each read of the camera's streams asks
    } cases[] = {{"API key", true, "/proxy/protect/integration/v1/cameras/cam1/rtsps-stream"},
                 {"local account", false, "/proxy/protect/api/bootstrap"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock->set(kStart);
        UniFiProtectClient client(system(c.apiKey), options());
        auto played = reference(QStringLiteral("cam1"));
        played.channelID = 0;
        const auto first = await(client.streamEndpoint(played, false));
        ASSERT_TRUE(first && first->channel) << first.error().sentence().toStdString();
        played.rtspAlias = first->channel->rtspAlias;
        played.streamURL = first->channel->streamURL;
        const auto reads = [&] { return console.requests("GET", c.read).size(); };

        // Two views, each refused, retry together every 5 s for two minutes.
        client.streamRefused(played);
        client.streamRefused(played);
        const qsizetype before = reads();
        int plays = 0;
        for (int round = 0; round < 24; ++round) {
            clock->advance(5);
            for (int view = 0; view < 2; ++view) {
                const auto asked = await(client.streamEndpoint(played, false));
                if (asked) {
                    ++plays;
                    client.streamRefused(played);
                } else {
                    EXPECT_EQ(asked.error().sentence(), UniFiProtectClient::refusedStreamText());
                    EXPECT_TRUE(LivePlaybackViewModel::isRecoverableStartupFailure(asked.error().asOrlentisError()));
                }
            }
        }
        // One read for both views each time: every 5 s within the first minute (5 s to 55 s), then
        // every 10 s (65 s to 115 s).
        EXPECT_EQ(reads() - before, 11 + 6);
        EXPECT_EQ(plays, 11 + 6) << "one view plays what each read offers";

        // Once it plays, the next failure is read at once again.
        client.streamPlays(played);
        clock->advance(1);
        client.expireStreams(played);
        EXPECT_TRUE(await(client.streamEndpoint(played, false)));
    }
    EXPECT_TRUE(UniFiProtectClient::refusedStreamText().startsWith(QStringLiteral("The UniFi Protect console refused this "
                                                                                  "camera's stream")));
}

TEST_F(UniFiProtectClientTests, ApiKeyRateLimitRetriesShortWaitsTwice)
{
    UniFiProtectClient client(system(true), options());
    console.override = [](const test::CapturedRequest&) {
        return std::optional(test::FakeAnswer{.status = 429, .headers = {{"Retry-After", "0.2"}}});
    };
    const auto result = await(client.send(UniFiProtectClient::Request{.path = QStringLiteral("/x")}));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().sentence().startsWith(QStringLiteral("127.0.0.1:%1 is limiting requests. Orlentis waits until ").arg(console.port())))
        << result.error().sentence().toStdString();
    EXPECT_EQ(console.requestCount(), 3);
    EXPECT_NEAR(client.nextRequestDate()->secondsSince(kStart), 1, 0.001);
}

// A request waiting out a short rate limit holds no turn: when another request's lost answer or
// server error marks the console down meanwhile, its retry still goes out, and so does every
// request after it.
TEST_F(UniFiProtectClientTests, ARequestRetryingAShortRateLimitNeverWaitsForItselfWhileAnotherFails)
{
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "lost answer" : "server error");
        clock->set(kStart);
        auto made = options();
        made.totalTimeout = 1500ms;
        UniFiProtectClient client(system(true), made);
        int limited = 0;
        console.override = [&](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
            if (request.target == "/failing")
                return lost ? test::FakeAnswer{.stall = true}
                            : test::FakeAnswer{.status = 502, .body = QByteArray(10, ' '), .dripIntervalMs = 100};
            if (request.target == "/limited" && limited++ == 0)
                return test::FakeAnswer{.status = 429, .headers = {{"Retry-After", "4"}}};
            return test::FakeAnswer::json(200, "{}");
        };
        std::optional<UniFiProtectClient::Result<UniFiProtectClient::Response>> failing;
        std::optional<UniFiProtectClient::Result<UniFiProtectClient::Response>> retried;
        const auto run = [](UniFiProtectClient& client, QString path, auto& out) -> QCoro::Task<> {
            // Named: GCC 12 destroys temporaries of a co_await operand twice.
            const UniFiProtectClient::Request request{.path = path};
            out.emplace(co_await client.send(request));
        };
        // The failing request goes out first, so the limited one is the last started.
        run(client, QStringLiteral("/failing"), failing);
        run(client, QStringLiteral("/limited"), retried);
        ASSERT_TRUE(test::waitUntil([&] { return failing.has_value(); }, 10000));
        ASSERT_FALSE(*failing);
        // The cooldown of that failure passes before the rate limit's wait ends.
        clock->advance(UniFiProtectClient::kUnreachableCooldown + 1);
        ASSERT_TRUE(test::waitUntil([&] { return retried.has_value(); }, 15000)) << "the retry waited for itself";
        EXPECT_TRUE(*retried) << retried->error().sentence().toStdString();
        EXPECT_EQ(limited, 2);
        const auto later = await(client.send(UniFiProtectClient::Request{.path = QStringLiteral("/x")}));
        EXPECT_TRUE(later) << later.error().sentence().toStdString();
        EXPECT_EQ(console.requests("GET", "/x").size(), lost ? 1 : 2) << "the next request did not reach the console";
    }
    console.override = {};
}

TEST_F(UniFiProtectClientTests, OversizedListIsAbortedWhileReading)
{
    UniFiProtectClient client(system(true), options());
    console.override = [](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
        if (request.target != "/proxy/protect/integration/v1/cameras")
            return std::nullopt;
        return test::FakeAnswer::json(200, "[" + QByteArray(9 * 1024 * 1024, ' ') + "]");
    };
    const auto loaded = await(client.bootstrap(false));
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().sentence().contains("sent an answer larger than Orlentis reads")) << loaded.error().sentence().toStdString();
    EXPECT_FALSE(client.cachedBootstrap());
}

// The byte count bounds memory too: an endless chunked camera list, sent as fast as it is read,
// is aborted while the process stays small (measured in a child, against a console that answers
// every request so).
TEST_F(UniFiProtectClientTests, AnEndlessAnswerIsAbortedWithinBoundedMemory)
{
    if (const auto address = test::memoryChildValue()) {
        auto endless = system(true);
        endless.port = QUrl(*address).port();
        UniFiProtectClient client(endless, options());
        test::markMemoryStart();
        const auto loaded = await(client.bootstrap(false), 60000);
        test::markMemoryPeak();
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.error().sentence().contains("sent an answer larger than Orlentis reads")) << loaded.error().sentence().toStdString();
        return;
    }
    test::FakeOnvifDevice endless({QStringLiteral("--https"), QStringLiteral("--endless")});
    ASSERT_TRUE(endless.isReady());
    const auto memory = test::runMemoryChild(QStringLiteral("UniFiProtectClientTests.AnEndlessAnswerIsAbortedWithinBoundedMemory"),
                                             endless.url(QStringLiteral("/"), true).toString());
    ASSERT_GT(memory.startKiB, 0) << memory.output.constData();
    ASSERT_GT(memory.peakKiB, 0) << memory.output.constData();
    if (!test::kSanitizerInResidentSize) {
        EXPECT_LT(memory.growthKiB(), 16 * 1024);
    }
    std::printf("endless answer: peak %lld KiB above the start\n", static_cast<long long>(memory.growthKiB()));
}

// Stop means stop: a request the console never answers ends within a second of a connection edit
// or of the client's end, not at the 20 s limit.
TEST_F(UniFiProtectClientTests, AConnectionEditOrTheClientsEndCancelsRunningRequestsAtOnce)
{
    console.override = [](const test::CapturedRequest&) -> std::optional<test::FakeAnswer> { return test::FakeAnswer{.stall = true}; };
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "client destroyed" : "connection edited");
        const qsizetype before = console.requests("GET", "/proxy/protect/integration/v1/cameras").size();
        auto client = std::make_unique<UniFiProtectClient>(system(true), options());
        std::optional<UniFiProtectClient::Result<UniFiProtectBootstrap>> loaded;
        auto task = [](UniFiProtectClient* client, auto& out) -> QCoro::Task<> { out = co_await client->bootstrap(false); }(client.get(), loaded);
        ASSERT_TRUE(test::waitUntil([&] { return console.requests("GET", "/proxy/protect/integration/v1/cameras").size() > before; }, 5000));
        QElapsedTimer clock;
        clock.start();
        if (destroy) {
            client.reset();
        } else {
            auto edited = system(true);
            edited.apiKey = QStringLiteral("key-2");
            client->update(edited);
        }
        EXPECT_TRUE(test::waitUntil([&] { return loaded.has_value(); }, 5000)) << "the request was not cancelled";
        EXPECT_LT(clock.elapsed(), 1000);
        if (loaded) {
            EXPECT_FALSE(*loaded);
        }
    }
}

TEST_F(UniFiProtectClientTests, RestartListsFromCacheAndPlaysWithThePinnedCertificate)
{
    {
        UniFiProtectClient first(system(true), options());
        ASSERT_TRUE(await(first.bootstrap(false)));
    }
    const qsizetype before = console.requestCount();
    UniFiProtectClient restarted(system(true), options());
    restarted.addListObserver();
    const auto state = restarted.currentListState();
    ASSERT_TRUE(state.cameras);
    EXPECT_EQ(state.cameras->size(), 2);
    EXPECT_EQ(state.cameras->at(0).displayName(), "Garage");
    const auto candidate = restarted.cachedCameraCandidate(reference(QStringLiteral("cam1")));
    ASSERT_TRUE(candidate);

    const auto endpoint = await(restarted.streamEndpoint(reference(QStringLiteral("cam1")), false));
    ASSERT_TRUE(endpoint) << endpoint.error().sentence().toStdString();
    EXPECT_EQ(endpoint->url.toString(), QStringLiteral("rtsps://127.0.0.1:%1/stream").arg(console.rtspsPort));
    EXPECT_EQ(endpoint->serverCertificate, console.certificate->certificate.toDer());
    // The address came from the cache; what reached the console is at most a background refresh.
    EXPECT_TRUE(console.requests("GET", "/proxy/protect/integration/v1/cameras/cam1/rtsps-stream").size() <= 1);
    (void)before;
}

TEST_F(UniFiProtectClientTests, ChangedCertificateFailsBeforeAnythingIsSent)
{
    UniFiProtectClient client(system(true), options());
    ASSERT_TRUE(await(client.bootstrap(false)));
    console.swapCertificate();
    const qsizetype before = console.requestCount();
    UniFiProtectClient later(system(true), options());
    const auto result = await(later.bootstrap(true));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text().toStdString(), "The certificate of 127.0.0.1 has changed.");
    EXPECT_EQ(console.requestCount(), before);

    // The user accepts the new certificate: it is pinned and used.
    UniFiProtectCertificatePins(store).forget(QStringLiteral("127.0.0.1"), console.port());
    UniFiProtectClient accepted(system(true), options());
    ASSERT_TRUE(await(accepted.bootstrap(true)));
    EXPECT_EQ(accepted.serverCertificate(), console.otherCertificate->certificate.toDer());
}

TEST_F(UniFiProtectClientTests, StreamAddressesAndStreamCreation)
{
    UniFiProtectClient client(system(false), options());
    const auto url = await(client.streamURL(reference(QStringLiteral("cam1")), false));
    ASSERT_TRUE(url) << url.error().sentence().toStdString();
    EXPECT_EQ(url->toString(), QStringLiteral("rtsps://127.0.0.1:%1/stream").arg(console.rtspsPort));
    const auto srtp = await(client.streamURL(reference(QStringLiteral("cam1")), true));
    EXPECT_EQ(srtp->toString(), QStringLiteral("rtsps://127.0.0.1:%1/stream?enableSrtp").arg(console.rtspsPort));

    auto named = reference(QStringLiteral("cam1"));
    named.channelID = 2;
    EXPECT_EQ(await(client.streamURL(named, false)).error().text(),
              "No enabled stream is available for this camera. Enable a stream in Protect or in the camera discovery screen.");
    EXPECT_EQ(await(client.streamURL(reference(QStringLiteral("gone")), false)).error().text(),
              "UniFi Protect does not list this camera as adopted now. Orlentis plays it again by itself as soon as the "
              "console lists it.");

    // A local account cannot create streams; a camera with a usable channel needs none.
    EXPECT_TRUE(await(client.enableStream(QStringLiteral("cam1"))));
    console.cameras[0].insert(QStringLiteral("channels"), QJsonArray{});
    EXPECT_TRUE(await(client.enableStream(QStringLiteral("unknown"))).error().text().startsWith("Adopt this camera"));
    EXPECT_TRUE(console.requests("POST", "/proxy/protect/integration/v1/cameras/cam1/rtsps-stream").isEmpty());
}

// A console restarting lists the camera without its streams for a while, then serves them under new
// aliases: with either sign-in, a stream the record played before is a reason to try again (not an
// invalid configuration), and once the console serves again the same quality resolves to its new alias.
TEST_F(UniFiProtectClientTests, AStreamMissingWhileTheConsoleStartsIsRetriedAndThenResolvesToItsNewAlias)
{
    for (const bool apiKey : {true, false}) {
        SCOPED_TRACE(apiKey ? "API key" : "local account");
        console.starting = false;
        console.streamAlias = QStringLiteral("high-1");
        console.lowStreamAlias = QStringLiteral("low-1");
        UniFiProtectClient client(system(apiKey), options());
        for (const std::int64_t channelID : {0, 2}) {
            auto played = reference(QStringLiteral("cam1"));
            played.channelID = channelID;
            const auto first = await(client.streamEndpoint(played, false));
            ASSERT_TRUE(first) << first.error().sentence().toStdString();
            ASSERT_TRUE(first->channel);
            played.rtspAlias = first->channel->rtspAlias;
            played.streamURL = first->channel->streamURL;
            const QString quality = channelID == 0 ? QStringLiteral("high") : QStringLiteral("low");
            EXPECT_EQ(first->url.path(), u'/' + quality + QStringLiteral("-1"));

            console.starting = true;
            console.streamAlias = QStringLiteral("high-2");
            console.lowStreamAlias = QStringLiteral("low-2");
            client.expireStreams(played);
            const auto starting = await(client.streamURL(played, false));
            ASSERT_FALSE(starting);
            ASSERT_TRUE(starting.error().orlentisError());
            EXPECT_EQ(starting.error().orlentisError()->errorCase(), OrlentisError::Case::streamingConnectionFailed)
                << starting.error().text().toStdString();

            // Playback marks the failed stream to be read again at its next try, no sooner than a
            // down console would be asked.
            console.starting = false;
            clock->advance(UniFiProtectClient::kUnreachableCooldown);
            client.expireStreams(played);
            const auto served = await(client.streamEndpoint(played, false));
            ASSERT_TRUE(served) << served.error().sentence().toStdString();
            EXPECT_EQ(served->url.path(), u'/' + quality + QStringLiteral("-2"));
            ASSERT_TRUE(served->channel);
            EXPECT_EQ(served->channel->id, channelID);
            console.streamAlias = QStringLiteral("high-1");
            console.lowStreamAlias = QStringLiteral("low-1");
            client.expireStreams(played);
        }
    }
}

// The console names a stream on another host: it plays from the configured host, where the pin
// and the key belong, keeping port and path.
TEST_F(UniFiProtectClientTests, AStreamAddressOnAnotherHostMovesOntoTheConfiguredHost)
{
    console.streamHost = QStringLiteral("192.0.2.7");
    UniFiProtectClient client(system(true), options());
    test::LogCapture log;
    const auto url = await(client.streamURL(reference(QStringLiteral("cam1")), false));
    ASSERT_TRUE(url) << url.error().sentence().toStdString();
    EXPECT_EQ(url->toString(), QStringLiteral("rtsps://127.0.0.1:%1/stream").arg(console.rtspsPort));
    const QStringList moved = log.containing(QStringLiteral("Protect stream address names another host"));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(moved[0].contains(QStringLiteral("advertised=rtsps://192.0.2.7:%1 ").arg(console.rtspsPort))) << moved[0].toStdString();
    EXPECT_FALSE(moved[0].contains(QStringLiteral("/stream")));
}

// A camera's name and state are the console's text: the sentence shows them plain and short.
TEST_F(UniFiProtectClientTests, AnOfflineCamerasSentenceShowsItsNameAndStateAsPlainShortText)
{
    const QString hostile = QStringLiteral("\x1b]0;owned\x07\x1b[2J\x1b[H") + QString(5000, u'A');
    console.cameras[0].insert(QStringLiteral("name"), hostile);
    console.cameras[0].insert(QStringLiteral("state"), QStringLiteral("DIS\x1b[31mCONNECTED") + QString(300, u'B'));
    UniFiProtectClient client(system(false), options());
    const auto url = await(client.streamURL(reference(QStringLiteral("cam1")), false));
    ASSERT_FALSE(url);
    const QString text = url.error().text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("UniFi Protect reports ]0;owned[2J[HAAA"))) << text.left(80).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("…. Playback will resume when it reconnects."))) << text.right(80).toStdString();
    EXPECT_LT(text.size(), 700);
    EXPECT_FALSE(std::ranges::any_of(text, [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F); }));
}

TEST_F(UniFiProtectClientTests, EnableStreamCreatesOneStreamForConcurrentCalls)
{
    UniFiProtectClient client(system(true), options());
    console.override = [this](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
        if (request.method == "POST")
            return test::FakeAnswer::json(200, QStringLiteral(R"({"high":"rtsps://127.0.0.1:%1/new"})").arg(console.rtspsPort).toUtf8());
        if (request.target.endsWith("/rtsps-stream"))
            return test::FakeAnswer::json(200, "{}");
        return std::nullopt;
    };
    std::optional<UniFiProtectClient::Result<void>> first;
    std::optional<UniFiProtectClient::Result<void>> second;
    [](UniFiProtectClient& c, auto& out) -> QCoro::Task<> { out.emplace(co_await c.enableStream(QStringLiteral("cam1"))); }(client, first);
    [](UniFiProtectClient& c, auto& out) -> QCoro::Task<> { out.emplace(co_await c.enableStream(QStringLiteral("cam1"))); }(client, second);
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }, 20000));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(console.requests("POST", "/proxy/protect/integration/v1/cameras/cam1/rtsps-stream").size(), 1);
    EXPECT_EQ(console.requests("POST", "/proxy/protect/integration/v1/cameras/cam1/rtsps-stream")[0].body,
              QByteArray(R"({"qualities":["high"]})"));
    const auto url = await(client.streamURL(reference(QStringLiteral("cam1")), false));
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->path().endsWith("/new"));
}

TEST_F(UniFiProtectClientTests, PTZThroughTheLocalAccount)
{
    UniFiProtectClient client(system(true), options());
    UniFiProtectPTZController controller(&client, QStringLiteral("cam1"));
    ASSERT_TRUE(await(controller.move(PTZVector{0.5, -0.5, 0})));
    ASSERT_TRUE(await(controller.goHome()));
    const auto presets = await(controller.presets());
    ASSERT_TRUE(presets);
    EXPECT_EQ(*presets, (QList<PTZPreset>{{"0", "Door"}, {"3", "Preset 4"}}));
    EXPECT_TRUE(await(controller.capabilities())->canPanTilt);
    EXPECT_EQ(await(controller.continuousMoveTimeout()), 60);

    const auto moves = console.requests("POST", "/proxy/protect/api/cameras/cam1/move");
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(moves[0].body).object(),
              QJsonDocument::fromJson(R"({"type":"continuous","payload":{"x":375,"y":-375,"z":0}})").object());
    EXPECT_EQ(moves[0].header("Cookie"), QByteArray(test::FakeProtectConsole::kCookie));
    EXPECT_FALSE(moves[0].header("X-API-KEY"));
    EXPECT_EQ(console.requests("POST", "/proxy/protect/api/cameras/cam1/ptz/goto/-1").size(), 1);

    EXPECT_EQ(UniFiProtectClient::moveBody(PTZVector{0.0013, 0.0006, -0.0007}),
              QByteArray(R"({"payload":{"x":1,"y":0,"z":-1},"type":"continuous"})"));
    // An id that would leave its path segment is refused before anything is sent.
    const qsizetype before = console.requestCount();
    EXPECT_FALSE(await(client.ptzMove(QStringLiteral("../nvr"), PTZVector{})));
    EXPECT_EQ(console.requestCount(), before);
}

TEST_F(UniFiProtectClientTests, RealtimeUpdatesOpenWithAnObserverAndCoalesce)
{
    UniFiProtectClient::Options made = options();
    made.updateReloadInterval = 30s;
    UniFiProtectClient client(system(false), made);
    client.addListObserver();
    ASSERT_TRUE(await(client.bootstrap(false)));
    ASSERT_TRUE(test::waitUntil([&] { return !console.connected.isEmpty(); }, 10000));
    const auto upgrade = console.requests("GET", "/proxy/protect/ws/updates");
    ASSERT_EQ(upgrade.size(), 1);
    EXPECT_EQ(upgrade[0].header("Cookie"), QByteArray(test::FakeProtectConsole::kCookie));
    EXPECT_TRUE(upgrade[0].target.contains("lastUpdateId=u-1"));

    const auto frame = [](const QByteArray& json) {
        QByteArray message("\x01\x01\x00\x00", 4);
        const quint32 size = quint32(json.size());
        message.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
        return message + json;
    };
    const auto loads = [&] { return console.requests("GET", "/proxy/protect/api/bootstrap").size(); };
    const qsizetype initial = loads();
    test::LogCapture log;
    console.connected.first()->sendBinaryMessage(frame(R"({"action":"add","modelKey":"camera"})"));
    ASSERT_TRUE(test::waitUntil([&] { return loads() == initial + 1; }, 10000));
    for (int i = 0; i < 50; ++i)
        console.connected.first()->sendBinaryMessage(frame(R"({"action":"update","modelKey":"camera"})"));
    test::waitUntil([] { return false; }, 1500);
    EXPECT_LE(loads(), initial + 2);
    // And so do their log lines: one an interval, not one a message.
    EXPECT_EQ(log.containing(QStringLiteral("realtime configuration change detected")).size(), 1);

    client.removeListObserver();
    EXPECT_FALSE(client.isRealtimeOpen());
}

// The sign-in was accepted: a refused updates socket is said and asked for again later, and the
// list goes on loading.
TEST_F(UniFiProtectClientTests, ARefusedUpdatesHandshakeIsSaidAndLatchesNothing)
{
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        console.handshakeStatus = status;
        UniFiProtectClient client(system(false), options());
        client.addListObserver();
        ASSERT_TRUE(await(client.bootstrap(false)));
        const QString words = QStringLiteral("refused the camera updates connection (HTTP %1)").arg(status);
        ASSERT_TRUE(test::waitUntil([&] { return client.currentListState().error.value_or(QString()).contains(words); }, 10000))
            << client.currentListState().error.value_or(QStringLiteral("no error")).toStdString();
        EXPECT_FALSE(client.authenticationFailure().has_value());
        EXPECT_FALSE(client.isRealtimeOpen());
        clock->advance(UniFiProtectClient::kLoginSpacing);
        EXPECT_TRUE(await(client.bootstrap(true)));
        client.removeListObserver();
    }
    console.handshakeStatus = 101;
}

TEST_F(UniFiProtectClientTests, LoginDoesNotDependOnTheStartPage)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };
    const Case cases[] = {
        {"redirect", 302, {}, {{"Location", "https://elsewhere.example/login"}}},
        {"error", 500, "{}", {}},
        {"not found", 404, "{}", {}},
        {"large page with a token", 200, QByteArray(24 * 1024 * 1024, 'x'), {{"X-CSRF-Token", "csrf-1"}}},
    };
    for (const Case& c : cases) {
        console.override = [&c](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
            if (request.target != "/" || request.method != "GET")
                return std::nullopt;
            test::FakeAnswer page = test::FakeAnswer::json(c.status, c.body);
            page.headers.append(c.headers);
            return page;
        };
        const qsizetype posts = console.requests("POST", "/api/auth/login").size();
        UniFiProtectClient client(system(false), options());
        const auto loaded = await(client.bootstrap(true));
        ASSERT_TRUE(loaded.has_value()) << c.name << ": " << loaded.error().sentence().toStdString();
        EXPECT_EQ(loaded->cameras.size(), 2) << c.name;
        EXPECT_EQ(console.requests("POST", "/api/auth/login").size(), posts + 1) << c.name;
        EXPECT_FALSE(client.authenticationFailure().has_value()) << c.name;
    }
    // The start page's token goes with the login when it offers one.
    const auto logins = console.requests("POST", "/api/auth/login");
    EXPECT_EQ(logins.last().header("X-CSRF-Token"), QByteArray("csrf-1"));
    EXPECT_FALSE(logins.first().header("X-CSRF-Token").has_value());
}

TEST_F(UniFiProtectClientTests, UpdatesSocketReconnectsAfterDropAndSilenceWithAFreshUpdateID)
{
    UniFiProtectClient::Options made = options();
    made.realtimeSilenceTimeout = 1500ms;
    std::vector<int> failures;
    made.realtimeBackoff = [&failures](int count) {
        failures.push_back(count);
        return std::chrono::milliseconds(100);
    };
    UniFiProtectClient client(system(false), made);
    client.addListObserver();
    ASSERT_TRUE(await(client.bootstrap(false)));
    const auto upgrades = [&] { return console.requests("GET", "/proxy/protect/ws/updates"); };
    ASSERT_TRUE(test::waitUntil([&] { return client.isRealtimeOpen() && console.connected.size() == 1; }, 10000));

    // A drop: the console closes the socket; the list loads again and the socket reopens after it.
    // The client holds its socket from the upgrade's start, so the console's end is what says the
    // new socket is open: a packet sent before that would go to the closed one.
    console.connected.last()->close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(test::waitUntil([&] { return upgrades().size() == 2 && console.connected.size() == 2; }, 10000));
    EXPECT_TRUE(upgrades()[1].target.contains("lastUpdateId=u-2")) << upgrades()[1].target.constData();

    // Silence: nothing for longer than the timeout counts as a drop too; a packet keeps it open.
    console.connected.last()->sendBinaryMessage(test::FakeProtectConsole::updatesPacket(
        QJsonObject{{"action", "update"}, {"modelKey", "user"}, {"id", "u"}}, QJsonObject{{"x", 1}}, false));
    ASSERT_TRUE(test::waitUntil([&] { return upgrades().size() == 3 && console.connected.size() == 3; }, 10000));
    EXPECT_TRUE(upgrades()[2].target.contains("lastUpdateId=u-3")) << upgrades()[2].target.constData();
    EXPECT_EQ(client.realtimeReconnectCount(), 2);
    EXPECT_FALSE(client.authenticationFailure().has_value());

    // Drops in a row back off further; a reconnect that fails is retried.
    console.handshakeStatus = 503;
    console.connected.last()->close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(test::waitUntil([&] { return failures.size() >= 4; }, 10000));
    EXPECT_EQ(failures[0], 1);
    EXPECT_EQ(failures[1], 1); // the message in between reset the count
    EXPECT_EQ(failures[3], failures[2] + 1);

    client.removeListObserver();
    EXPECT_FALSE(client.isRealtimeOpen());
}
