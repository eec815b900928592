#include "CameraRTSP/RtspVideoSession.h"

#include "Support/TestEnvironment.h"
#include "TestCamera.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

// Drives a session from the test's thread and records what its event stream delivers.
class SessionRun {
public:
    explicit SessionRun(RtspSessionConfiguration configuration) : session(std::move(configuration)) {}

    void start() { m_start.emplace(session.start()); }
    bool startFinished() const { return m_start && m_start->isReady(); }

    // Pumps events until `done` holds or the stream ends.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        return test::waitUntil([&] {
            drain();
            return done();
        }, timeoutMs);
    }

    void stop()
    {
        auto task = session.stop();
        test::waitUntil([&] {
            drain();
            return task.isReady() && finished;
        });
    }

    void drain()
    {
        const auto stream = session.events();
        while (auto event = stream->tryNext()) {
            if (const auto* status = std::get_if<LiveStreamStatus>(&event->payload)) {
                statuses << *status;
            } else if (const auto* format = std::get_if<LiveVideoFormat>(&event->payload)) {
                videoFormats << *format;
            } else if (const auto* frame = std::get_if<LiveVideoFrame>(&event->payload)) {
                if (videoFormats.isEmpty())
                    frameBeforeFormat = true;
                videoFrames << *frame;
            } else if (std::holds_alternative<LiveAudioFormat>(event->payload)) {
                ++audioFormats;
            } else if (std::holds_alternative<LiveAudioFrame>(event->payload)) {
                ++audioFrames;
            }
        }
        finished = stream->isFinished() && !stream->tryNext();
    }

    QList<LiveStreamStatus::Kind> statusKinds() const
    {
        QList<LiveStreamStatus::Kind> kinds;
        for (const auto& status : statuses)
            kinds << status.kind;
        return kinds;
    }

    RtspVideoSession session;
    QList<LiveStreamStatus> statuses;
    QList<LiveVideoFormat> videoFormats;
    QList<LiveVideoFrame> videoFrames;
    int audioFormats = 0;
    int audioFrames = 0;
    bool frameBeforeFormat = false;
    bool finished = false;

private:
    std::optional<QCoro::Task<>> m_start;
};

RtspSessionConfiguration configuration(const QString& url, CameraTransportMode transport = CameraTransportMode::tcp)
{
    RtspSessionConfiguration result;
    result.streamURL = url;
    result.username = QStringLiteral("admin");
    result.password = QStringLiteral("secret");
    result.transport = transport;
    result.udpMediaTimeout = 4000ms;
    return result;
}

void expectIncreasingTimes(const QList<LiveVideoFrame>& frames)
{
    for (qsizetype i = 1; i < frames.size(); ++i)
        ASSERT_LT(frames[i - 1].presentationTime.convertedTo(1000000).value,
                  frames[i].presentationTime.convertedTo(1000000).value)
            << i;
}

} // namespace

TEST(RtspVideoSession, StreamsDigestProtectedH264AndAacOverTcpWithKeepAlives)
{
    test::TestCamera camera({QStringLiteral("--auth"), QStringLiteral("digest"), QStringLiteral("--session-timeout"),
                             QStringLiteral("4"), QStringLiteral("--gop"), QStringLiteral("15")});
    ASSERT_TRUE(camera.isReady());
    SessionRun run(configuration(camera.url()));
    run.start();
    // A 4 s session timeout gives a keep-alive every 2 s; run long enough to outlive the timeout twice.
    ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 120 || run.finished; }, 30000));
    ASSERT_TRUE(run.startFinished());
    EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::streaming}));
    EXPECT_EQ(run.session.negotiatedTransport(), CameraTransportMode::tcp);
    EXPECT_FALSE(run.frameBeforeFormat);
    ASSERT_FALSE(run.videoFormats.isEmpty());
    EXPECT_EQ(run.videoFormats.last().codec, LiveVideoCodec::h264);
    EXPECT_EQ(run.audioFormats, 1);
    EXPECT_GT(run.audioFrames, 0);
    expectIncreasingTimes(run.videoFrames);
    // Key frames where the IDRs are: one in every 15 frames.
    int keyFrames = 0;
    for (const auto& frame : run.videoFrames)
        keyFrames += frame.isKeyFrame ? 1 : 0;
    EXPECT_GE(keyFrames, run.videoFrames.size() / 15 - 1);
    EXPECT_LE(keyFrames, run.videoFrames.size() / 15 + 2);

    run.stop();
    EXPECT_EQ(run.statuses.last().kind, LiveStreamStatus::Kind::stopped);
    ASSERT_TRUE(test::waitUntil([&] { return camera.output().contains(QStringLiteral("request TEARDOWN")); }));
    EXPECT_GE(camera.output().count(QStringLiteral("request KEEPALIVE")), 2);
}

TEST(RtspVideoSession, UdpMediaAndTheFallBackToTcp)
{
    struct Case {
        const char* what;
        QStringList cameraArguments;
        CameraTransportMode expected;
    };
    const Case cases[] = {
        {"udp accepted", {QStringLiteral("--protocols"), QStringLiteral("udp")}, CameraTransportMode::udp},
        {"udp refused with 461", {QStringLiteral("--protocols"), QStringLiteral("tcp")}, CameraTransportMode::tcp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestCamera camera(QStringList{QStringLiteral("--codec"), QStringLiteral("h265"), QStringLiteral("--audio"),
                                            QStringLiteral("none")} + c.cameraArguments);
        ASSERT_TRUE(camera.isReady());
        SessionRun run(configuration(camera.url(), CameraTransportMode::udp));
        run.start();
        ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 20 || run.finished; }));
        EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::streaming}));
        EXPECT_EQ(run.session.negotiatedTransport(), c.expected);
        EXPECT_EQ(run.videoFormats.last().codec, LiveVideoCodec::h265);
        EXPECT_FALSE(run.frameBeforeFormat);
        expectIncreasingTimes(run.videoFrames);
        run.stop();
        EXPECT_EQ(run.statuses.last().kind, LiveStreamStatus::Kind::stopped);
    }
}

TEST(RtspVideoSession, FailuresEndWithTheirSentence)
{
    struct Case {
        const char* what;
        QStringList cameraArguments;
        QString password;
        QString message;
    };
    const Case cases[] = {
        {"wrong password", {QStringLiteral("--auth"), QStringLiteral("digest")}, QStringLiteral("wrong"),
         QStringLiteral("Authentication failed: RTSP DESCRIBE failed with 401")},
        {"454 on keep-alive",
         {QStringLiteral("--session-timeout"), QStringLiteral("2"), QStringLiteral("--fail-keepalive-after"), QStringLiteral("0")},
         QStringLiteral("secret"), QStringLiteral("The camera ended the RTSP session.")},
        {"unknown path", {QStringLiteral("--path"), QStringLiteral("/other")}, QStringLiteral("secret"),
         QStringLiteral("Network request failed (404): Not Found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestCamera camera(c.cameraArguments);
        ASSERT_TRUE(camera.isReady());
        auto settings = configuration(camera.url());
        settings.password = c.password;
        SessionRun run(settings);
        run.start();
        ASSERT_TRUE(run.runUntil([&] { return run.finished; }, 30000));
        ASSERT_FALSE(run.statuses.isEmpty());
        const auto failed = std::find_if(run.statuses.begin(), run.statuses.end(),
                                         [](const auto& s) { return s.kind == LiveStreamStatus::Kind::failed; });
        ASSERT_NE(failed, run.statuses.end());
        EXPECT_EQ(failed->message, c.message);
        EXPECT_EQ(run.statuses.first().kind, LiveStreamStatus::Kind::connecting);
    }
}

TEST(RtspVideoSession, RequiresRtspsForSrtpWithoutConnecting)
{
    auto settings = configuration(QStringLiteral("rtsp://127.0.0.1:9/stream?enableSRTP=0"));
    SessionRun run(settings);
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
    EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::failed,
                                        LiveStreamStatus::Kind::stopped}));
    EXPECT_EQ(run.statuses[1].message, QStringLiteral("Invalid configuration: SRTP requires an RTSPS connection."));
}

TEST(RtspVideoSession, CancelImmediatelyEndsAPlayingSession)
{
    test::TestCamera camera({QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_TRUE(camera.isReady());
    SessionRun run(configuration(camera.url()));
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return !run.videoFrames.isEmpty(); }));
    run.session.cancelImmediately(QStringLiteral("test"));
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
    EXPECT_EQ(run.statuses.last().kind, LiveStreamStatus::Kind::stopped);
    EXPECT_FALSE(camera.output().contains(QStringLiteral("request TEARDOWN")));
}
