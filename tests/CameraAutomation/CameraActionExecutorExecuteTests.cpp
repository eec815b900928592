#include "CameraAutomation/CameraActionExecutor.h"

#include "CameraAutomation/EventActionTemplate.h"
#include "FakeActionSupport.h"
#include "Models/ManagedFeatureGate.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/UuidText.h"
#include "Support/TestEnvironment.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace orlentis;

namespace {

// Hands snapshots and recordings back as the capture would, recording what it was given.
class FakeCapture final : public EventMediaCapturing {
public:
    QCoro::Task<std::expected<CameraActionResult, CameraActionFailure>>
    execute(CameraActionDefinition action, CameraEvent event, CameraRecord camera, std::stop_token stop) override
    {
        calls.append({action.kind, event.id, camera.name});
        lastStopPossible = stop.stop_possible();
        if (action.kind == CameraActionKind::recording)
            co_return std::unexpected(CameraAutomationError(QStringLiteral("The camera did not send video in time.")));
        co_return CameraActionResult{QStringLiteral("Capture saved on this device."), {QStringLiteral("file:///tmp/a.jpg")}};
    }
    void cancelAll() override { ++cancelAllCalls; }

    struct Call {
        CameraActionKind kind;
        QUuid eventID;
        QString cameraName;
    };
    QList<Call> calls;
    bool lastStopPossible = false;
    int cancelAllCalls = 0;
};

// Retry waits are recorded and then run on the next turn of the event loop.
struct RecordedWaits {
    std::shared_ptr<QList<std::chrono::nanoseconds>> delays = std::make_shared<QList<std::chrono::nanoseconds>>();
    ActionSchedule::Function function() const
    {
        return [delays = delays](std::chrono::nanoseconds delay, std::function<void()> work) {
            if (delay >= std::chrono::seconds(300)) // the speech time limit: never reached here
                return std::function<void()>([] {});
            delays->append(delay);
            QTimer::singleShot(0, work);
            return std::function<void()>([] {});
        };
    }
};

struct ExecutorFixture {
    RecordedWaits waits;
    test::FakeAudio audio;
    FakeCapture* capture = nullptr;
    test::FakeSynthesizer* synthesizer = nullptr;
    struct SpokenCall {
        QString text;
        QString voice;
        double volume = 0;
    };
    QList<SpokenCall> handled;
    bool useHandler = false;
    std::unique_ptr<CameraActionExecutor> executor;

    explicit ExecutorFixture(bool withSpeechHandler = false)
    {
        auto made = std::make_unique<FakeCapture>();
        capture = made.get();
        CameraActionExecutor::Options options;
        options.schedule = waits.function();
        options.audio = audio.coordinator;
        options.synthesizer = [this] {
            auto fake = std::make_unique<test::FakeSynthesizer>();
            synthesizer = fake.get();
            return fake;
        };
        if (withSpeechHandler)
            options.speechHandler = [this](QString text, QString voice, double volume,
                                           std::stop_token) -> QCoro::Task<std::expected<void, CameraActionFailure>> {
                handled.append({text, voice, volume});
                co_return std::expected<void, CameraActionFailure>{};
            };
        executor = std::make_unique<CameraActionExecutor>(std::move(made), std::move(options));
    }

    static inline const QUuid kExecution = QUuid::fromString(u"6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f");

    CameraActionExecutor::Outcome run(const CameraActionDefinition& action, std::stop_token stop = {},
                                      const std::optional<CameraEvent>& e = std::nullopt, QUuid executionID = kExecution)
    {
        return QCoro::waitFor(executor->execute(action, e.value_or(event()), camera(), executionID, stop));
    }

    static CameraEvent event(EventValue payload = EventValue::Object{{QStringLiteral("zone"), QStringLiteral("Gate")}})
    {
        CameraEvent e;
        e.id = QUuid::fromString(u"11111111-2222-3333-4444-555555555555");
        e.cameraID = QUuid::fromString(u"aaaaaaaa-2222-3333-4444-555555555555");
        e.typeID = QStringLiteral("motion");
        e.typeName = QStringLiteral("Motion");
        e.phase = CameraEventPhase::started;
        e.routingValid = true;
        e.payload = std::move(payload);
        return e;
    }
    static CameraRecord camera()
    {
        CameraRecord record;
        record.id = QUuid::fromString(u"aaaaaaaa-2222-3333-4444-555555555555");
        record.name = QStringLiteral("Porch");
        return record;
    }
};

QString text(const CameraActionExecutor::Outcome& outcome)
{
    if (outcome)
        return outcome->message;
    return outcome.error().isCancellation() && std::holds_alternative<CameraActionFailure::Cancellation>(outcome.error().error)
               ? QStringLiteral("cancelled")
               : outcome.error().message();
}

CameraActionDefinition action(CameraActionKind kind)
{
    CameraActionDefinition made(QUuid::createUuid(), QStringLiteral("Action"), kind);
    made.requestTimeoutSeconds = 20;
    return made;
}

CameraActionDefinition post(const QString& url, int retries = 3)
{
    auto made = action(CameraActionKind::url);
    made.requestURL = url;
    made.requestMethod = QStringLiteral("POST");
    made.requestRetryCount = retries;
    return made;
}

// A scripted QHttpServer on 127.0.0.1: each request to /hook gets the next status in turn and
// its method, headers and body are kept.
struct HookServer {
    struct Seen {
        QByteArray idempotencyKey;
        QByteArray contentType;
        qsizetype bodySize = 0;
    };
    QHttpServer server;
    quint16 port = 0;
    QList<int> statuses;
    QByteArray bigAnswer;
    QList<Seen> seen;

    explicit HookServer(QList<int> scripted) : statuses(std::move(scripted))
    {
        server.route("/hook", [this](const QHttpServerRequest& request) {
            Seen one;
            for (const auto& [name, value] : request.headers()) {
                if (name.compare("Idempotency-Key", Qt::CaseInsensitive) == 0)
                    one.idempotencyKey = value;
                if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                    one.contentType = value;
            }
            one.bodySize = request.body().size();
            seen.append(one);
            const int status = statuses.isEmpty() ? 200 : statuses.takeFirst();
            QHttpServerResponse response(bigAnswer, QHttpServerResponse::StatusCode(status));
            if (status == 302)
                response.addHeader("Location", QStringLiteral("http://127.0.0.1:%1/elsewhere").arg(port).toLatin1());
            return response;
        });
        server.route("/elsewhere", [this] {
            seen.append({"elsewhere", {}, 0});
            return QHttpServerResponse(QHttpServerResponse::StatusCode::Ok);
        });
        port = server.listen(QHostAddress::LocalHost, 0);
        EXPECT_NE(port, 0);
    }
    QString url(const QString& query = QStringLiteral("token=secret-123&camera={{camera.name}}")) const
    {
        return QStringLiteral("http://127.0.0.1:%1/hook?%2").arg(port).arg(query);
    }
};

class AutomationSwitchedOff {
public:
    AutomationSwitchedOff() { ManagedFeatureGate::shared().apply(true, ManagedDevicePolicy::managedDefault()); }
    ~AutomationSwitchedOff() { ManagedFeatureGate::shared().apply(false, ManagedDevicePolicy::unrestricted()); }
};

} // namespace

TEST(CameraActionExecutorExecute, TheManagedGateRefusesEveryKindBeforeItStarts)
{
    ExecutorFixture f(true);
    HookServer server({});
    {
        AutomationSwitchedOff off;
        for (const auto kind : {CameraActionKind::snapshot, CameraActionKind::recording, CameraActionKind::speech})
            EXPECT_EQ(text(f.run(action(kind))), QStringLiteral("Automation is turned off for this device."));
        EXPECT_EQ(text(f.run(post(server.url()))), QStringLiteral("Automation is turned off for this device."));
    }
    EXPECT_TRUE(f.capture->calls.isEmpty());
    EXPECT_TRUE(f.handled.isEmpty());
    EXPECT_TRUE(server.seen.isEmpty());

    // A run whose stop was already requested ends before the gate or any path.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(text(f.run(action(CameraActionKind::snapshot), stopped.get_token())), QStringLiteral("cancelled"));
    EXPECT_TRUE(f.capture->calls.isEmpty());
}

TEST(CameraActionExecutorExecute, CapturesGoToTheCaptureUnchanged)
{
    ExecutorFixture f;
    std::stop_source source;
    const auto snapshot = f.run(action(CameraActionKind::snapshot), source.get_token());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, (CameraActionResult{QStringLiteral("Capture saved on this device."), {QStringLiteral("file:///tmp/a.jpg")}}));
    EXPECT_EQ(text(f.run(action(CameraActionKind::recording))), QStringLiteral("The camera did not send video in time."));
    ASSERT_EQ(f.capture->calls.size(), 2);
    EXPECT_EQ(f.capture->calls[0].cameraName, QStringLiteral("Porch"));
    EXPECT_EQ(f.capture->calls[0].eventID, ExecutorFixture::event().id);
    EXPECT_EQ(f.capture->calls[1].kind, CameraActionKind::recording);

    f.executor->cancelAll();
    EXPECT_EQ(f.capture->cancelAllCalls, 1);
}

TEST(CameraActionExecutorExecute, SpeechSaysTheRenderedText)
{
    {
        ExecutorFixture f(true);
        auto speech = action(CameraActionKind::speech);
        speech.speechText = QStringLiteral("{{event.name}} at {{camera.name}}, {{event.payload.zone}}.");
        speech.voiceIdentifier = QStringLiteral("fake:en_US:one");
        speech.speechVolume = 0.25;
        const auto outcome = f.run(speech);
        ASSERT_TRUE(outcome) << text(outcome).toStdString();
        EXPECT_EQ(*outcome, (CameraActionResult{QStringLiteral("Announcement completed."), {}}));
        ASSERT_EQ(f.handled.size(), 1);
        EXPECT_EQ(f.handled[0].text, QStringLiteral("Motion at Porch, Gate."));
        EXPECT_EQ(f.handled[0].voice, QStringLiteral("fake:en_US:one"));
        EXPECT_EQ(f.handled[0].volume, 0.25);
    }

    ExecutorFixture f;
    auto speech = action(CameraActionKind::speech);
    QCoro::Task<CameraActionExecutor::Outcome> task = f.executor->execute(speech, ExecutorFixture::event(), ExecutorFixture::camera(),
                                                                          ExecutorFixture::kExecution);
    std::optional<CameraActionExecutor::Outcome> outcome;
    task.then([&](CameraActionExecutor::Outcome result) { outcome = std::move(result); });
    ASSERT_TRUE(test::waitUntil([&] { return f.synthesizer && f.synthesizer->current != 0; }));
    EXPECT_EQ(f.synthesizer->spoken[0].text, QStringLiteral("Someone is at Porch."));
    f.synthesizer->end();
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(text(*outcome), QStringLiteral("Announcement completed."));

    // Within 8,192 bytes as written, longer once rendered: refused by the speech queue.
    auto longer = action(CameraActionKind::speech);
    longer.speechText = QStringLiteral("{{event.payload.zone}}");
    const auto longPayload = EventValue::Object{{QStringLiteral("zone"), QString(8'193, u'z')}};
    ASSERT_TRUE(CameraActionExecutor::validate(longer, ExecutorFixture::event(longPayload).context(QStringLiteral("Porch"))));
    EXPECT_EQ(text(f.run(longer, {}, ExecutorFixture::event(longPayload))),
              QStringLiteral("The speech queue is full or the announcement is too long."));

    // Stopping the run silences its announcement.
    std::stop_source source;
    std::optional<CameraActionExecutor::Outcome> stopped;
    f.executor->execute(speech, ExecutorFixture::event(), ExecutorFixture::camera(), ExecutorFixture::kExecution, source.get_token())
        .then([&](CameraActionExecutor::Outcome result) { stopped = std::move(result); });
    ASSERT_TRUE(test::waitUntil([&] { return f.synthesizer->current != 0; }));
    std::thread([&] { source.request_stop(); }).join();
    ASSERT_TRUE(test::waitUntil([&] { return stopped.has_value(); }));
    EXPECT_EQ(text(*stopped), QStringLiteral("cancelled"));
    EXPECT_EQ(f.synthesizer->stops, 1);
}

TEST(CameraActionExecutorExecute, RequestsAgainstAQHttpServer)
{
    ExecutorFixture f;
    {
        // 503 four times: four requests, waiting 1, 2 and 4 s.
        HookServer server({503, 503, 503, 503});
        EXPECT_EQ(text(f.run(post(server.url()))), QStringLiteral("The URL returned HTTP 503."));
        EXPECT_EQ(server.seen.size(), 4);
        EXPECT_EQ(*f.waits.delays, (QList<std::chrono::nanoseconds>{std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)}));
    }
    {
        // 429 then 200: one Idempotency-Key, the run's id in upper case, on both attempts.
        HookServer server({429, 200});
        EXPECT_EQ(text(f.run(post(server.url()))), QStringLiteral("HTTP 200."));
        ASSERT_EQ(server.seen.size(), 2);
        EXPECT_EQ(server.seen[0].idempotencyKey, "6F1C2D3E-4A5B-4C6D-8E7F-9A0B1C2D3E4F");
        EXPECT_EQ(server.seen[1].idempotencyKey, server.seen[0].idempotencyKey);
        EXPECT_EQ(server.seen[0].contentType, "application/json");
    }
    {
        // A redirect is not followed: asked once, and the run fails with its status.
        HookServer server({302});
        EXPECT_EQ(text(f.run(post(server.url()))), QStringLiteral("The URL returned HTTP 302."));
        ASSERT_EQ(server.seen.size(), 1);
    }
    {
        // A 50 MB answer: the run ends once 64 KiB are read.
        HookServer server({200});
        server.bigAnswer = QByteArray(50 * 1024 * 1024, 'x');
        EXPECT_EQ(text(f.run(post(server.url(), 0))), QStringLiteral("HTTP 200."));
    }
    {
        // A body of exactly 1,048,576 bytes is sent; one byte more is refused before sending.
        HookServer server({200, 200});
        const auto contextOf = [](qsizetype n) {
            return ExecutorFixture::event(EventValue::Object{{QStringLiteral("pad"), QString(n, u'p')}}).context(QStringLiteral("Porch"));
        };
        const qsizetype base = EventActionTemplate::renderJSON(QString(), contextOf(0))->size();
        const qsizetype pad = ActionHttpRequest::kBodyByteLimit - base;
        const auto exact = ExecutorFixture::event(EventValue::Object{{QStringLiteral("pad"), QString(pad, u'p')}});
        const auto over = ExecutorFixture::event(EventValue::Object{{QStringLiteral("pad"), QString(pad + 1, u'p')}});
        EXPECT_EQ(text(f.run(post(server.url(), 0), {}, exact)), QStringLiteral("HTTP 200."));
        ASSERT_EQ(server.seen.size(), 1);
        EXPECT_EQ(server.seen[0].bodySize, ActionHttpRequest::kBodyByteLimit);
        EXPECT_EQ(text(f.run(post(server.url(), 0), {}, over)), QStringLiteral("The event request exceeds one megabyte."));
        EXPECT_EQ(server.seen.size(), 1);
    }
    {
        // A header named Host passes validation but fails the run before anything is sent.
        HookServer server({});
        auto hostHeader = post(server.url());
        hostHeader.requestHeaders = {{QStringLiteral("host"), QStringLiteral("elsewhere.test")}};
        EXPECT_TRUE(CameraActionExecutor::validate(hostHeader, ExecutorFixture::event().context(QStringLiteral("Porch"))));
        EXPECT_EQ(text(f.run(hostHeader)), QStringLiteral("The header \u201Chost\u201D cannot be sent: it is set automatically."));
        EXPECT_TRUE(server.seen.isEmpty());
    }
}

TEST(CameraActionExecutorExecute, StopsAndCancelAllEndRequestsWithoutTheirAddress)
{
    // A server that accepts and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Requests counted as they arrive, not connections: a request aborted before it was written
    // leaves its connection open for the next one.
    QMap<QTcpSocket*, QByteArray> received;
    const auto requests = [&] {
        qsizetype count = 0;
        for (const QByteArray& bytes : std::as_const(received))
            count += bytes.count("POST /hook");
        return count;
    };
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) {
            received.insert(socket, {});
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&received, socket] { received[socket] += socket->readAll(); });
        }
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/hook?token=secret-123").arg(silent.serverPort());

    ExecutorFixture f;
    auto timesOut = post(url, 0);
    timesOut.requestTimeoutSeconds = 1;
    const auto timedOut = f.run(timesOut);
    EXPECT_EQ(text(timedOut), QStringLiteral("The request timed out."));
    EXPECT_FALSE(timedOut.error().errorInfo().localizedDescription.contains(QStringLiteral("secret-123")));

    // The run's own stop aborts its request: a cancellation, not retried.
    std::stop_source source;
    std::optional<CameraActionExecutor::Outcome> stopped;
    f.executor->execute(post(url), ExecutorFixture::event(), ExecutorFixture::camera(), QUuid::createUuid(), source.get_token())
        .then([&](CameraActionExecutor::Outcome result) { stopped = std::move(result); });
    ASSERT_TRUE(test::waitUntil([&] { return requests() == 2; }, 20000));
    source.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return stopped.has_value(); }));
    EXPECT_EQ(text(*stopped), QStringLiteral("cancelled"));
    EXPECT_TRUE(f.waits.delays->isEmpty());

    // cancelAll() ends a running request as a cancelled transfer; the next request still goes out.
    std::optional<CameraActionExecutor::Outcome> cancelled;
    f.executor->execute(post(url), ExecutorFixture::event(), ExecutorFixture::camera(), QUuid::createUuid())
        .then([&](CameraActionExecutor::Outcome result) { cancelled = std::move(result); });
    ASSERT_TRUE(test::waitUntil([&] { return requests() == 3; }, 20000));
    f.executor->cancelAll();
    ASSERT_TRUE(test::waitUntil([&] { return cancelled.has_value(); }));
    ASSERT_FALSE(*cancelled);
    EXPECT_TRUE(cancelled->error().isCancellation());
    EXPECT_EQ(text(*cancelled), QStringLiteral("The request was cancelled."));

    HookServer server({200});
    EXPECT_EQ(text(f.run(post(server.url()))), QStringLiteral("HTTP 200."));
}

TEST(CameraActionExecutorExecute, APythonPeerReadsTheContextBack)
{
    QTemporaryDir dir;
    const CameraEvent event = ExecutorFixture::event(EventValue::Object{
        {QStringLiteral("zone"), QStringLiteral("Gate \"north\" / ünïcode \u2028")},
        {QStringLiteral("count"), 3},
        {QStringLiteral("list"), EventValue::Array{true, EventValue(), 2.5}},
    });
    const EventValue context = event.context(QStringLiteral("Porch"));
    const auto expected = context.toJson();
    ASSERT_TRUE(expected);
    QFile file(dir.filePath(QStringLiteral("expected.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*nimbra::json::write(*expected));
    file.close();

    QProcess peer;
    peer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ORLENTIS_TEST_DATA_DIR "/json_peer.py"), file.fileName()});
    ASSERT_TRUE(peer.waitForStarted());
    QByteArray output;
    ASSERT_TRUE(test::waitUntil([&] {
        output += peer.readAllStandardOutput();
        return output.contains('\n');
    }, 15000));
    const int port = output.mid(5, output.indexOf('\n') - 5).toInt();

    ExecutorFixture f;
    const QUuid id = QUuid::createUuid();
    auto action = post(QStringLiteral("http://127.0.0.1:%1/hook").arg(port), 0);
    EXPECT_EQ(text(f.run(action, {}, event, id)), QStringLiteral("HTTP 200."));
    ASSERT_TRUE(test::waitUntil([&] {
        output += peer.readAllStandardOutput();
        return output.contains("key ");
    }));
    EXPECT_TRUE(output.contains("key " + nimbra::uuidText(id).toLatin1())) << output.constData();

    // A changed body is told apart by the peer.
    const CameraEvent other = ExecutorFixture::event(EventValue::Object{{QStringLiteral("zone"), QStringLiteral("Yard")}});
    EXPECT_EQ(text(f.run(action, {}, other)), QStringLiteral("The URL returned HTTP 409."));
    peer.kill();
    peer.waitForFinished();
}
