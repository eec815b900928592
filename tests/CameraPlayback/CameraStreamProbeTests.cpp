#include "CameraONVIF/OnvifClient.h"
#include "CameraPlayback/CameraStreamProbe.h"
#include "CameraPlayback/CameraStreamProbeQueue.h"
#include "CameraPlayback/StreamProbeSink.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <coroutine>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

// Every session's start, end (stop completed) and immediate cancellation, in order.
struct SessionLog {
    std::vector<QString> entries;
    int open = 0;
    int mostOpen = 0;
    std::vector<LiveSessionFactory::RtspSessionRequest> requests;

    qsizetype indexOf(const QString& entry) const
    {
        const auto found = std::find(entries.begin(), entries.end(), entry);
        return found == entries.end() ? -1 : found - entries.begin();
    }
};

// The real session, observed.
class ObservedSession final : public LiveStreamSession {
public:
    ObservedSession(std::shared_ptr<LiveStreamSession> inner, QString name, std::shared_ptr<SessionLog> log)
        : m_inner(std::move(inner)), m_name(std::move(name)), m_log(std::move(log))
    {
    }
    std::shared_ptr<LiveEventStream> events() const override { return m_inner->events(); }
    QCoro::Task<> start() override
    {
        m_log->entries.push_back("start " + m_name);
        m_log->mostOpen = std::max(m_log->mostOpen, ++m_log->open);
        co_await m_inner->start();
    }
    QCoro::Task<> stop() override
    {
        co_await m_inner->stop();
        --m_log->open;
        m_log->entries.push_back("stopped " + m_name);
    }
    void cancelImmediately(const QString& reason) override
    {
        m_log->entries.push_back("cancel " + m_name + ": " + reason);
        m_inner->cancelImmediately(reason);
    }
    void setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink) override { m_inner->setCaptureSink(std::move(sink)); }

private:
    std::shared_ptr<LiveStreamSession> m_inner;
    QString m_name;
    std::shared_ptr<SessionLog> m_log;
};

// A source with sound and no picture: it announces its audio format when started.
class AudioOnlySession final : public LiveStreamSession {
public:
    std::shared_ptr<LiveEventStream> events() const override { return m_events; }
    QCoro::Task<> start() override
    {
        const LiveStreamEvent::Payload format = LiveAudioFormat{LiveAudioCodec::of(LiveAudioCodec::Kind::aac), 48000, 1};
        if (auto sink = m_sink.lock())
            sink->receive(format);
        m_events->yield(LiveStreamEvent{format});
        co_return;
    }
    QCoro::Task<> stop() override
    {
        m_events->finish();
        co_return;
    }
    void setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink) override { m_sink = sink; }

private:
    std::shared_ptr<LiveEventStream> m_events = std::make_shared<LiveEventStream>(LiveEventStream::kNetworkSourceCapacity);
    std::weak_ptr<LiveMediaCaptureSink> m_sink;
};

CameraRecord rtspCamera(const test::TestCamera& camera)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.kind = CameraConnectionKind::rtsp;
    record.endpoint = camera.url();
    return record;
}

CameraStreamProbeJob observedJob(const test::TestCamera& camera, QString key, std::shared_ptr<SessionLog> log)
{
    return CameraStreamProbeJob::camera(
        rtspCamera(camera), key, {},
        [key, log](CameraRecord record, QList<UniFiProtectSystemRecord> systems) -> QCoro::Task<LiveSessionFactory::SessionResult> {
            auto made = co_await LiveSessionFactory::makeSession(std::move(record), std::move(systems),
                                                                 LiveSessionFactory::SessionUse::preview);
            if (!made)
                co_return made;
            co_return LiveSessionFactory::MadeSession{std::make_shared<ObservedSession>(made->session, key, log)};
        });
}

CameraStreamProbeResult probe(CameraStreamProbeJob job, double timeout, std::optional<double> maximumDimension = 640)
{
    return QCoro::waitFor(CameraStreamProbe::probe(std::move(job), timeout, maximumDimension, nullptr));
}

QStringList arguments(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* item : list)
        result << QString::fromUtf8(item);
    return result;
}

} // namespace

TEST(CameraStreamProbeTests, ANormalStreamGivesItsFormatsAndOneJPEGOfAtMost640Pixels)
{
    test::TestCamera camera(arguments({"--audio", "aac", "--width", "1280", "--height", "720"}));
    ASSERT_NE(camera.port(), 0);
    auto log = std::make_shared<SessionLog>();
    const auto result = probe(observedJob(camera, "main", log), 15);

    EXPECT_FALSE(result.error) << result.error->toStdString();
    ASSERT_TRUE(result.videoFormat);
    EXPECT_EQ(result.videoFormat->codec, LiveVideoCodec::h264);
    ASSERT_TRUE(result.snapshot);
    const QImage picture = QImage::fromData(result.snapshot->jpegData(), "JPEG");
    ASSERT_FALSE(picture.isNull());
    // 1280x720 scaled to 640 on the longer side.
    EXPECT_EQ(picture.width(), 640);
    EXPECT_EQ(picture.height(), 360);
    // The session is stopped, then cancelled, before the probe returns.
    EXPECT_EQ(log->entries, (std::vector<QString>{"start main", "stopped main", "cancel main: The stream preview finished."}));
    EXPECT_TRUE(test::waitUntil([&] { return camera.count("TEARDOWN") == 1; }));
}

TEST(CameraStreamProbeTests, AStreamWithoutVideoWaitsOutTheTimeoutAndKeepsItsAudioFormat)
{
    // The camera describes an audio track and no video: the preview plays the audio, records its
    // format and reports the missing picture when the time-out ends.
    test::TestCamera camera(arguments({"--codec", "none", "--audio", "aac"}));
    ASSERT_NE(camera.port(), 0);
    auto log = std::make_shared<SessionLog>();
    QElapsedTimer elapsed;
    elapsed.start();
    const auto result = probe(observedJob(camera, "audio", log), 2.9);
    EXPECT_GE(elapsed.elapsed(), 2800);
    EXPECT_EQ(result.error, QStringLiteral("No video arrived within 2 seconds."));
    EXPECT_FALSE(result.videoFormat);
    EXPECT_FALSE(result.snapshot);
    ASSERT_TRUE(result.audioFormat);
    EXPECT_EQ(result.audioFormat->codec.kind, LiveAudioCodec::Kind::aac);
    EXPECT_EQ(log->entries, (std::vector<QString>{"start audio", "stopped audio", "cancel audio: The stream preview finished."}));
    EXPECT_EQ(camera.count("PLAY"), 1);
}

TEST(CameraStreamProbeTests, QueuedJobsNeverHoldTwoSessionsAndALoadWaitsForTheReplacedProbesStop)
{
    test::TestCamera camera(arguments({"--audio", "none"}));
    ASSERT_NE(camera.port(), 0);
    auto log = std::make_shared<SessionLog>();
    CameraStreamProbeQueue queue(CameraStreamProbeQueue::kEditorTimeoutSeconds, CameraStreamProbeQueue::kEditorGap,
                                 CameraStreamProbeQueue::kEditorMaximumDimension);

    queue.load({observedJob(camera, "a", log), observedJob(camera, "b", log), observedJob(camera, "c", log)});
    ASSERT_TRUE(test::waitUntil([&] { return !queue.isLoading(); }, 60000));
    for (const char* key : {"a", "b", "c"}) {
        ASSERT_EQ(queue.state(key)->kind, CameraStreamProbeQueue::StateKind::finished) << key;
        EXPECT_TRUE(queue.state(key)->result.snapshot) << key;
    }
    EXPECT_EQ(log->mostOpen, 1);

    // A probe of a source without video waits; a new load ends it, drops its result and opens the
    // next stream only after the old session has stopped.
    queue.load({CameraStreamProbeJob{QStringLiteral("silent"), [log]() -> QCoro::Task<CameraStreamProbeJob::OpenResult> {
        co_return CameraStreamProbeSource{
            std::make_shared<ObservedSession>(std::make_shared<AudioOnlySession>(), QStringLiteral("silent"), log),
            std::nullopt};
    }}});
    ASSERT_TRUE(test::waitUntil([&] { return log->indexOf("start silent") >= 0; }, 20000));
    QCoro::waitFor(QCoro::sleepFor(300ms));
    queue.load({observedJob(camera, "d", log)});
    EXPECT_FALSE(queue.state("silent"));
    ASSERT_TRUE(test::waitUntil([&] { return !queue.isLoading(); }, 60000));
    EXPECT_FALSE(queue.state("silent"));
    ASSERT_TRUE(queue.state("d"));
    EXPECT_TRUE(queue.state("d")->result.snapshot);
    EXPECT_LT(log->indexOf("stopped silent"), log->indexOf("start d"));
    EXPECT_GE(log->indexOf("stopped silent"), 0);
    EXPECT_EQ(log->mostOpen, 1);
}

TEST(CameraStreamProbeTests, AnOnvifProfileOpensItsStreamOnlyOnTheDeviceServiceHost)
{
    test::TestCamera camera(arguments({"--audio", "none", "--auth", "digest"}));
    ASSERT_NE(camera.port(), 0);
    // The device names another host for its stream; the typed credentials never go there.
    test::FakeOnvifDevice device({QStringLiteral("--stream-uri"), QStringLiteral("rtsp://127.0.0.2:%1/stream").arg(camera.port())});
    ASSERT_TRUE(device.isReady());
    OnvifClient::Options options;
    options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
    auto client = std::make_shared<OnvifClient>(device.url(), QStringLiteral("admin"), QStringLiteral("secret"), options);
    auto log = std::make_shared<SessionLog>();
    const auto real = LiveSessionFactory::standardDependencies().makeRtspSession;
    auto job = CameraStreamProbeJob::onvifProfile(
        QStringLiteral("Profile_1"), client, device.url(QStringLiteral("/onvif/media_service")), QStringLiteral("admin"),
        QStringLiteral("secret"), [real, log](const LiveSessionFactory::RtspSessionRequest& request) {
            log->requests.push_back(request);
            return std::make_shared<ObservedSession>(real(request), QStringLiteral("Profile_1"), log);
        });
    EXPECT_EQ(job.key, QStringLiteral("Profile_1"));
    const auto result = probe(job, 15);

    ASSERT_EQ(log->requests.size(), 1u);
    EXPECT_EQ(QUrl(log->requests[0].streamURL).host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(log->requests[0].username, QStringLiteral("admin"));
    ASSERT_TRUE(result.streamURL);
    EXPECT_EQ(result.streamURL->host(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(result.error) << result.error->toStdString();
    EXPECT_TRUE(result.snapshot);
    EXPECT_EQ(device.count(QStringLiteral("GetStreamUri")), 1);
}

namespace {

// Accepts connections and never answers; dropping the server closes them.
class SilentServer {
public:
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (auto* socket = m_server.nextPendingConnection())
                m_sockets.push_back(socket);
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int connections() const { return int(m_sockets.size()); }
    void closeAll()
    {
        for (auto* socket : m_sockets)
            socket->abort();
        m_server.close();
    }

private:
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_sockets;
};

// An ONVIF profile job against a device that never answers, noting when its open ends by itself.
CameraStreamProbeJob silentProfile(const SilentServer& server, std::shared_ptr<bool> openEnded)
{
    OnvifClient::Options options;
    options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
    auto client = std::make_shared<OnvifClient>(server.url(QStringLiteral("/onvif/device_service")),
                                                QStringLiteral("admin"), QStringLiteral("secret"), options);
    auto job = CameraStreamProbeJob::onvifProfile(QStringLiteral("Silent"), client,
                                                  server.url(QStringLiteral("/onvif/media_service")),
                                                  QStringLiteral("admin"), QStringLiteral("secret"));
    // The probe lets go of the job when it gives up; the open keeps what it captured.
    job.open = [inner = job.open, openEnded]() -> QCoro::Task<CameraStreamProbeJob::OpenResult> {
        auto opened = co_await inner();
        *openEnded = true;
        co_return opened;
    };
    return job;
}

} // namespace

TEST(CameraStreamProbeTests, TheOpenIsUnderTheTimeoutAndAnAbandonedOpenEndsByItself)
{
    EXPECT_EQ(CameraStreamProbe::openTimeoutText(2.5), QStringLiteral("The stream could not be opened within 2 seconds."));

    // A device that takes the connection and never answers.
    auto server = std::make_unique<SilentServer>();
    auto openEnded = std::make_shared<bool>(false);
    QElapsedTimer elapsed;
    elapsed.start();
    auto result = probe(silentProfile(*server, openEnded), 2.5);
    EXPECT_GE(elapsed.elapsed(), 2000);
    EXPECT_LT(elapsed.elapsed(), 20000);
    EXPECT_EQ(result.error, QStringLiteral("The stream could not be opened within 2 seconds."));
    EXPECT_FALSE(result.streamURL);
    EXPECT_GE(server->connections(), 1);
    EXPECT_FALSE(*openEnded);
    // The abandoned open ends when the device hangs up, long after its probe.
    server->closeAll();
    EXPECT_TRUE(test::waitUntil([&] { return *openEnded; }, 20000));
    server.reset();

    // A session made after the probe gave up is cancelled and never started.
    auto log = std::make_shared<SessionLog>();
    CameraStreamProbeJob late{QStringLiteral("late"), [log]() -> QCoro::Task<CameraStreamProbeJob::OpenResult> {
        co_await QCoro::sleepFor(1500ms);
        co_return CameraStreamProbeSource{
            std::make_shared<ObservedSession>(std::make_shared<AudioOnlySession>(), QStringLiteral("late"), log),
            std::nullopt};
    }};
    result = probe(std::move(late), 0.5);
    EXPECT_EQ(result.error, QStringLiteral("The stream could not be opened within 0 seconds."));
    ASSERT_TRUE(test::waitUntil([&] { return !log->entries.empty(); }, 20000));
    EXPECT_EQ(log->entries, (std::vector<QString>{"cancel late: The stream preview finished."}));
}

TEST(CameraStreamProbeTests, ALoadDuringAHangingOpenStartsTheNextProbeWithoutWaitingForIt)
{
    SilentServer server;
    test::TestCamera camera(arguments({"--audio", "none"}));
    ASSERT_NE(camera.port(), 0);
    auto log = std::make_shared<SessionLog>();
    auto openEnded = std::make_shared<bool>(false);
    CameraStreamProbeQueue queue(CameraStreamProbeQueue::kEditorTimeoutSeconds, CameraStreamProbeQueue::kEditorGap,
                                 CameraStreamProbeQueue::kEditorMaximumDimension);
    queue.load({silentProfile(server, openEnded)});
    ASSERT_TRUE(test::waitUntil([&] { return server.connections() >= 1; }, 20000));

    QElapsedTimer elapsed;
    elapsed.start();
    queue.load({observedJob(camera, "next", log)});
    ASSERT_TRUE(test::waitUntil([&] { return !queue.isLoading(); }, 60000));
    // Well inside the editor's 15 s time-out: the cancelled open did not hold the queue.
    EXPECT_LT(elapsed.elapsed(), 12000);
    EXPECT_FALSE(queue.state("Silent"));
    ASSERT_TRUE(queue.state("next"));
    EXPECT_TRUE(queue.state("next")->result.snapshot);
    EXPECT_FALSE(*openEnded);
    server.closeAll();
    EXPECT_TRUE(test::waitUntil([&] { return *openEnded; }, 20000));
}

TEST(CameraStreamProbeTests, TheSinkAnswersOnceAndDecodesOnlyKeyFramesAfterTheFormat)
{
    // The time-out text takes the whole seconds.
    EXPECT_EQ(StreamProbeSink::timeoutText(2.9), QStringLiteral("No video arrived within 2 seconds."));
    EXPECT_EQ(StreamProbeSink::timeoutText(0.5), QStringLiteral("No video arrived within 0 seconds."));
    EXPECT_EQ(StreamProbeSink::timeoutText(15), QStringLiteral("No video arrived within 15 seconds."));

    auto sink = std::make_shared<StreamProbeSink>(640);
    LiveVideoFrame key;
    key.isKeyFrame = true;
    key.accessUnit = QByteArray("\x00\x00\x00\x01\x65", 5);
    // Wrapped: waitFor needs a default value.
    auto waiting = [](std::shared_ptr<StreamProbeSink> sink, double timeout) -> QCoro::Task<std::optional<StreamProbeSink::Outcome>> {
        auto outcome = co_await sink->takeSnapshot(timeout);
        co_return outcome;
    };
    auto task = waiting(sink, 5);
    // A key frame before the format is dropped without an encode.
    sink->receive(key);
    QCoro::waitFor(QCoro::sleepFor(50ms));
    EXPECT_EQ(sink->encodedFrames(), 0);
    // An interruption answers; later answers and a second request find the waiter gone.
    sink->interrupted(QStringLiteral("Packets were lost."));
    sink->finish(std::unexpected(QStringLiteral("later")));
    const auto outcome = *QCoro::waitFor(std::move(task));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), QStringLiteral("Packets were lost."));

    sink->end();
    const auto again = *QCoro::waitFor(waiting(sink, 5));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), QStringLiteral("The stream preview already finished."));
}
