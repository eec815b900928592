#include "CameraRTSP/RtspVideoSession.h"

#include "CameraRTSP/RtspFailureWords.h"
#include "CameraRTSP/RtspServerTrust.h"
#include "Models/OrlentisError.h"
#include "Support/HeldPort.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"
#include "TestCamera.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <srtp2/srtp.h>

#include <algorithm>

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
        for (;;) {
            // Read before the last look: the events that came with the end are all taken then, and
            // none is taken to check for the end and dropped (a last "stopped" went so on a loaded machine).
            const bool ended = stream->isFinished();
            auto event = stream->tryNext();
            if (!event) {
                finished = ended;
                return;
            }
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
    test::LogCapture log{QStringLiteral("RTSP")};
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

    const QStringList audio = log.containing(QStringLiteral("RTSP audio track selected codec="));
    ASSERT_EQ(audio.size(), 1);
    EXPECT_TRUE(audio.first().contains(QStringLiteral(" sampleRate=48000 channels=1 renderable=true"))) << audio.first().toStdString();
    EXPECT_EQ(log.containing(QStringLiteral("RTSP send completed method=DESCRIBE cseq=")).size(), 2); // the challenge, then the answer
    EXPECT_EQ(log.containing(QStringLiteral("RTSP TEARDOWN send completed cseq=")).size(), 1);
}

namespace {

// Passes one client connection through to the camera and keeps what the client sent, so a test
// can see the exact requests a real camera received.
class RecordingRelay {
public:
    explicit RecordingRelay(std::uint16_t cameraPort) : m_cameraPort(cameraPort)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_client.reset(m_server.nextPendingConnection());
            m_camera.connectToHost(QHostAddress::LocalHost, m_cameraPort);
            QObject::connect(m_client.get(), &QTcpSocket::readyRead, [this] {
                const QByteArray bytes = m_client->readAll();
                sent += bytes;
                m_pending += bytes;
                flush();
            });
        });
        QObject::connect(&m_camera, &QTcpSocket::connected, [this] { flush(); });
        QObject::connect(&m_camera, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = m_camera.readAll();
            if (received.size() < 16384)
                received += bytes; // the control exchange; the media after it is not needed
            if (m_client)
                m_client->write(bytes);
        });
    }

    QString url() const { return QStringLiteral("rtsp://127.0.0.1:%1/stream").arg(m_server.serverPort()); }

    QByteArray sent;
    QByteArray received;

private:
    void flush()
    {
        if (m_camera.state() == QAbstractSocket::ConnectedState && !m_pending.isEmpty())
            m_camera.write(std::exchange(m_pending, {}));
    }

    std::uint16_t m_cameraPort;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_client;
    QTcpSocket m_camera;
    QByteArray m_pending;
};

} // namespace

TEST(RtspVideoSession, AnswersACameraOfferingBasicAndDigestWithDigest)
{
    test::TestCamera camera({QStringLiteral("--auth"), QStringLiteral("both"), QStringLiteral("--audio"),
                             QStringLiteral("none")});
    ASSERT_TRUE(camera.isReady());
    RecordingRelay relay(camera.port());
    SessionRun run(configuration(relay.url()));
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 5 || run.finished; }, 30000));
    run.stop();

    EXPECT_GE(run.videoFrames.size(), 5);
    ASSERT_TRUE(relay.received.contains("WWW-Authenticate: Basic"));
    ASSERT_TRUE(relay.received.contains("WWW-Authenticate: Digest"));
    // The first DESCRIBE goes out bare; every request after the challenge answers it with Digest.
    EXPECT_TRUE(relay.sent.contains("Authorization: Digest username=\"admin\""));
    EXPECT_FALSE(relay.sent.contains("Authorization: Basic"));
    EXPECT_FALSE(relay.sent.contains("secret"));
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
        test::TestCamera camera(QStringList{QStringLiteral("--codec"), QStringLiteral("h265"), QStringLiteral("--auth"),
                                            QStringLiteral("digest")} + c.cameraArguments);
        ASSERT_TRUE(camera.isReady());
        SessionRun run(configuration(camera.url(), CameraTransportMode::udp));
        run.start();
        ASSERT_TRUE(run.runUntil([&] {
            return (run.videoFrames.size() >= 20 && run.statusKinds().contains(LiveStreamStatus::Kind::streaming))
                   || run.finished;
        }));
        EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::streaming}));
        EXPECT_EQ(run.session.negotiatedTransport(), c.expected);
        EXPECT_EQ(run.videoFormats.last().codec, LiveVideoCodec::h265);
        EXPECT_GE(run.audioFormats, 1); // announced again by the TCP retry
        EXPECT_GT(run.audioFrames, 0);
        EXPECT_FALSE(run.frameBeforeFormat);
        expectIncreasingTimes(run.videoFrames);
        run.stop();
        EXPECT_EQ(run.statuses.last().kind, LiveStreamStatus::Kind::stopped);
    }
}

TEST(RtspVideoSession, FailuresEndWithTheirSentence)
{
    // A refused login leads in a person's words, with the protocol text as its detail.
    struct Case {
        const char* what;
        QStringList cameraArguments;
        QString password;
        QString message;
        std::optional<QString> detail;
    };
    const Case cases[] = {
        {"wrong password", {QStringLiteral("--auth"), QStringLiteral("digest")}, QStringLiteral("wrong"),
         QStringLiteral("The camera refused this user name or password. Correct them in the camera's settings, then try again."),
         QStringLiteral("Authentication failed: RTSP DESCRIBE failed with 401")},
        {"454 on keep-alive",
         {QStringLiteral("--session-timeout"), QStringLiteral("2"), QStringLiteral("--fail-keepalive-after"), QStringLiteral("0")},
         QStringLiteral("secret"), QStringLiteral("The camera ended the RTSP session."), std::nullopt},
        // The camera answers, but not for this path: it is said in words, with the status as detail.
        {"unknown path", {QStringLiteral("--path"), QStringLiteral("/other")}, QStringLiteral("secret"),
         QStringLiteral("The camera at 127.0.0.1:%1 has no stream at this address. Check the stream path in the camera's "
                        "settings."),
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
        EXPECT_EQ(failed->message, c.message.contains(QStringLiteral("%1")) ? c.message.arg(camera.port()) : c.message);
        EXPECT_EQ(failed->detail, c.detail);
        EXPECT_EQ(run.statuses.first().kind, LiveStreamStatus::Kind::connecting);
    }
}

// A 404 for a path that played earlier in this run is its source away (a feed restarting behind
// the server), said as such; a path that never played keeps the advice to check it.
TEST(RtspVideoSession, APathThatPlayedAndAnswers404IsAwayNotMissing)
{
    test::TestCamera camera({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--commands")});
    ASSERT_TRUE(camera.isReady());
    const QString address = RtspFailureWords::address(QStringLiteral("127.0.0.1"), camera.port());
    const auto failure = [](SessionRun& run) -> std::optional<LiveStreamStatus> {
        if (!run.runUntil([&] { return run.finished; }, 30000))
            return std::nullopt;
        const auto failed = std::ranges::find_if(run.statuses, [](const auto& s) { return s.kind == LiveStreamStatus::Kind::failed; });
        return failed == run.statuses.end() ? std::nullopt : std::optional(*failed);
    };
    {
        SessionRun played(configuration(camera.url()));
        played.start();
        ASSERT_TRUE(played.runUntil([&] { return played.videoFrames.size() >= 3 || played.finished; }, 30000));
        ASSERT_GE(played.videoFrames.size(), 3);
        played.stop();
    }
    ASSERT_TRUE(camera.command("away"));
    SessionRun away(configuration(camera.url()));
    away.start();
    const auto awayFailure = failure(away);
    ASSERT_TRUE(awayFailure);
    EXPECT_EQ(awayFailure->message, RtspFailureWords::streamAway(address));
    EXPECT_EQ(awayFailure->detail, QStringLiteral("Network request failed (404): Not Found"));

    SessionRun neverPlayed(configuration(camera.url(QStringLiteral("/other"))));
    neverPlayed.start();
    const auto missingFailure = failure(neverPlayed);
    ASSERT_TRUE(missingFailure);
    EXPECT_EQ(missingFailure->message, RtspFailureWords::missingStream(address));

    ASSERT_TRUE(camera.command("back"));
    SessionRun again(configuration(camera.url()));
    again.start();
    ASSERT_TRUE(again.runUntil([&] { return again.videoFrames.size() >= 3 || again.finished; }, 30000));
    EXPECT_GE(again.videoFrames.size(), 3);
    again.stop();
}

// A camera that is switched off refuses the connection: the sentence names its address in words
// and keeps the socket's text as the detail.
TEST(RtspVideoSession, ACameraThatIsOffIsSaidNotToAnswer)
{
    const test::HeldPort closed;
    ASSERT_TRUE(closed.isHeld());
    const quint16 port = closed.port();
    SessionRun run(configuration(QStringLiteral("rtsp://127.0.0.1:%1/stream").arg(port)));
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }, 30000));
    const auto failed = std::find_if(run.statuses.begin(), run.statuses.end(),
                                     [](const auto& s) { return s.kind == LiveStreamStatus::Kind::failed; });
    ASSERT_NE(failed, run.statuses.end());
    EXPECT_EQ(failed->message, QStringLiteral("The camera at 127.0.0.1:%1 is not answering.").arg(port));
    EXPECT_EQ(failed->detail, QStringLiteral("Streaming connection failed: Connection refused"));
}

// A host name no resolver knows never reached a camera: it is said to be unknown, not silent.
TEST(RtspVideoSession, AnUnknownHostNameIsSaidNotToBeFound)
{
    SessionRun run(configuration(QStringLiteral("rtsp://no-such-camera.invalid:554/stream")));
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }, 30000));
    const auto failed = std::find_if(run.statuses.begin(), run.statuses.end(),
                                     [](const auto& s) { return s.kind == LiveStreamStatus::Kind::failed; });
    ASSERT_NE(failed, run.statuses.end());
    EXPECT_EQ(failed->message, QStringLiteral("The name no-such-camera.invalid could not be found. Check the camera's "
                                              "address, or use its IP address."));
    EXPECT_EQ(failed->detail, QStringLiteral("Streaming connection failed: Host not found"));
}

TEST(RtspVideoSession, RequiresRtspsForSrtpWithoutConnecting)
{
    auto settings = configuration(QStringLiteral("rtsp://127.0.0.1:9/stream?enableSRTP=0"));
    SessionRun run(settings);
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
    EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::failed,
                                        LiveStreamStatus::Kind::stopped}));
    EXPECT_EQ(run.statuses[1].message, QStringLiteral("SRTP requires an RTSPS connection."));
    EXPECT_EQ(run.statuses[1].cause, OrlentisError::Case::invalidConfiguration);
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

namespace {

QSslCertificate makeCertificate(const QString& name, QString* keyPath = nullptr, QString* certPath = nullptr)
{
    const QString base = test::temporaryHome() + u'/' + name;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
                   base + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + name});
    openssl.waitForFinished(30000);
    if (keyPath)
        *keyPath = base + QStringLiteral(".key");
    if (certPath)
        *certPath = base + QStringLiteral(".pem");
    const auto certificates = QSslCertificate::fromPath(base + QStringLiteral(".pem"));
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

} // namespace

TEST(RtspVideoSession, RtspsTrustsOnlyThePinnedCertificate)
{
    QString key;
    QString cert;
    const QSslCertificate camera = makeCertificate(QStringLiteral("camera"), &key, &cert);
    const QSslCertificate other = makeCertificate(QStringLiteral("other"));
    ASSERT_FALSE(camera.isNull());
    ASSERT_FALSE(other.isNull());
    test::TestCamera server({QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key, QStringLiteral("--audio"),
                             QStringLiteral("none")});
    ASSERT_TRUE(server.isReady());
    const QString url = QStringLiteral("rtsps://127.0.0.1:%1/stream").arg(server.port());

    struct Case {
        const char* what;
        std::optional<QByteArray> pin;
        bool streams;
        std::optional<QString> sentence; // of the failure
    };
    const Case cases[] = {
        {"right pin", camera.toDer(), true, std::nullopt},
        // Another leaf is a changed certificate, not a name that does not match.
        {"wrong pin", other.toDer(), false, QStringLiteral("The certificate of 127.0.0.1 has changed.")},
        // The system refuses a self-signed certificate: a final sentence saying what to do, not Qt's reason.
        {"no pin: full verification of a self-signed certificate", std::nullopt, false,
         RtspServerTrust::refusedSentence(QStringLiteral("127.0.0.1"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto settings = configuration(url);
        settings.serverCertificate = c.pin;
        SessionRun run(settings);
        run.start();
        ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 5 || run.finished; }));
        EXPECT_EQ(run.videoFrames.size() >= 5, c.streams);
        if (!c.streams) {
            EXPECT_TRUE(run.statusKinds().contains(LiveStreamStatus::Kind::failed));
        }
        if (c.sentence) {
            const auto failed = std::ranges::find_if(run.statuses, [](const LiveStreamStatus& status) {
                return status.kind == LiveStreamStatus::Kind::failed;
            });
            ASSERT_NE(failed, run.statuses.end());
            EXPECT_EQ(failed->message, *c.sentence);
        }
        run.stop();
    }
}

namespace {

// A scripted camera for answers the test camera cannot give: each complete request is handed to
// `answer`, whose bytes are written back.
class ScriptedCamera {
public:
    using Answer = std::function<QByteArray(const QByteArray& request, int cSeq)>;

    explicit ScriptedCamera(Answer answer, const std::optional<QSslConfiguration>& tls = std::nullopt)
        : m_answer(std::move(answer))
    {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(*tls);
            m_server = std::move(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        m_server->listen(QHostAddress::LocalHost, 0);
        m_scheme = tls ? QStringLiteral("rtsps") : QStringLiteral("rtsp");
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            QTcpSocket* socket = m_server->nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_buffer += socket->readAll();
                qsizetype end;
                while ((end = m_buffer.indexOf("\r\n\r\n")) >= 0) {
                    const QByteArray request = m_buffer.left(end + 4);
                    m_buffer.remove(0, end + 4);
                    received << request;
                    const qsizetype at = request.indexOf("CSeq: ");
                    const int cSeq = at < 0 ? 0 : request.mid(at + 6, request.indexOf("\r\n", at) - at - 6).toInt();
                    socket->write(m_answer(request, cSeq));
                }
            });
        });
    }

    QString url() const { return QStringLiteral("%1://127.0.0.1:%2/stream").arg(m_scheme).arg(m_server->serverPort()); }
    QList<QByteArray> received;

private:
    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme;
    Answer m_answer;
    QByteArray m_buffer;
};

QByteArray okWithBody(int cSeq, const QByteArray& extraHeaders, const QByteArray& body)
{
    return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n" + extraHeaders
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

const QByteArray kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\n"
                        "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n";

} // namespace

TEST(RtspVideoSession, PinAcceptsOnlyThatVeryLeafNotOneItSigned)
{
    // A pinned certificate that is also a CA must not vouch for other leaves it signed, even when
    // their chain and host name verify cleanly.
    const QString base = test::temporaryHome() + QStringLiteral("/pinned");
    const auto openssl = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("openssl"), arguments);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    };
    ASSERT_TRUE(openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                         QStringLiteral("-nodes"), QStringLiteral("-keyout"), base + QStringLiteral("-ca.key"),
                         QStringLiteral("-out"), base + QStringLiteral("-ca.pem"), QStringLiteral("-days"), QStringLiteral("30"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=camera-ca"), QStringLiteral("-addext"),
                         QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                         QStringLiteral("keyUsage=critical,keyCertSign")}));
    ASSERT_TRUE(openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-CA"), base + QStringLiteral("-ca.pem"),
                         QStringLiteral("-CAkey"), base + QStringLiteral("-ca.key"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                         base + QStringLiteral("-leaf.key"), QStringLiteral("-out"), base + QStringLiteral("-leaf.pem"),
                         QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-addext"),
                         QStringLiteral("basicConstraints=CA:FALSE")}));
    const auto authority = QSslCertificate::fromPath(base + QStringLiteral("-ca.pem"));
    const auto leaf = QSslCertificate::fromPath(base + QStringLiteral("-leaf.pem"));
    ASSERT_EQ(authority.size(), 1);
    ASSERT_EQ(leaf.size(), 1);
    QFile keyFile(base + QStringLiteral("-leaf.key"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain({leaf.first(), authority.first()});
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    struct Case {
        const char* what;
        QByteArray pin;
        bool reachesCamera;
    };
    const Case cases[] = {
        {"the leaf itself", leaf.first().toDer(), true},
        {"the CA that signed the leaf", authority.first().toDer(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedCamera camera(
            [](const QByteArray&, int cSeq) { return "RTSP/1.0 404 Not Found\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n\r\n"; },
            tls);
        auto settings = configuration(camera.url());
        settings.serverCertificate = c.pin;
        SessionRun run(settings);
        run.start();
        ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
        EXPECT_EQ(!camera.received.isEmpty(), c.reachesCamera);
        EXPECT_TRUE(run.statusKinds().contains(LiveStreamStatus::Kind::failed));
    }
}

TEST(RtspVideoSession, StopDuringTheTlsHandshakeEndsTheStart)
{
    // A listener that never answers the TLS hello keeps the session connecting.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    SessionRun run(configuration(QStringLiteral("rtsps://127.0.0.1:%1/stream").arg(silent.serverPort())));
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return silent.hasPendingConnections(); }));
    run.stop();
    EXPECT_TRUE(run.runUntil([&] { return run.startFinished(); }));
    EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::stopped}));
}

TEST(RtspVideoSession, MalformedCameraAnswers)
{
    struct Case {
        const char* what;
        ScriptedCamera::Answer answer;
        QString message;
    };
    const Case cases[] = {
        {"negative Content-Length",
         [](const QByteArray&, int cSeq) {
             return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\nContent-Length: -5\r\n\r\nv=0\r\n";
         },
         QStringLiteral("Invalid network response")},
        {"huge Content-Length",
         [](const QByteArray&, int cSeq) {
             return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\nContent-Length: 99999999999999999999\r\n\r\n";
         },
         QStringLiteral("Invalid network response")},
        {"endless header block",
         [](const QByteArray&, int) { return QByteArray("RTSP/1.0 200 OK\r\nX-Pad: ") + QByteArray(70000, 'x'); },
         QStringLiteral("Invalid network response")},
        {"non-numeric Content-Length",
         [](const QByteArray&, int cSeq) {
             return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\nContent-Length: ten\r\n\r\nv=0\r\n";
         },
         QStringLiteral("Invalid network response")},
        {"interleaved channels beyond one byte",
         [](const QByteArray& request, int cSeq) {
             if (request.startsWith("DESCRIBE"))
                 return okWithBody(cSeq, "Content-Type: application/sdp\r\n", kSdp);
             if (request.startsWith("SETUP"))
                 return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq)
                     + "\r\nSession: 1234;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=300-301\r\n\r\n";
             return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n\r\n";
         },
         QStringLiteral("Streaming connection failed: The camera answered with invalid interleaved channels.")},
        {"interleaved channels in reverse",
         [](const QByteArray& request, int cSeq) {
             if (request.startsWith("DESCRIBE"))
                 return okWithBody(cSeq, "Content-Type: application/sdp\r\n", kSdp);
             if (request.startsWith("SETUP"))
                 return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq)
                     + "\r\nSession: 1234;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=1-0\r\n\r\n";
             return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n\r\n";
         },
         QStringLiteral("Streaming connection failed: The camera answered with invalid interleaved channels.")},
        {"session id with a control character",
         [](const QByteArray& request, int cSeq) {
             if (request.startsWith("DESCRIBE"))
                 return okWithBody(cSeq, "Content-Type: application/sdp\r\n", kSdp);
             if (request.startsWith("SETUP"))
                 return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq)
                     + "\r\nSession: 1234\x01X-Injected: 1;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
             return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n\r\n";
         },
         QStringLiteral("Streaming connection failed: The camera sent a Session value that holds a line break or control character.")},
        {"SRTP profile without a key",
         [](const QByteArray&, int cSeq) {
             return okWithBody(cSeq, {}, "v=0\r\ns=cam\r\nt=0 0\r\nm=video 0 RTP/SAVP 96\r\na=rtpmap:96 H264/90000\r\n");
         },
         QStringLiteral("Streaming connection failed: SRTP is enabled, but the stream did not supply an SRTP key.")},
        {"SRTP key over plain RTSP",
         [](const QByteArray&, int cSeq) {
             return okWithBody(cSeq, {}, "v=0\r\ns=cam\r\nt=0 0\r\nm=video 0 RTP/SAVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                         "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVoxMjM0\r\n");
         },
         QStringLiteral("Streaming connection failed: SRTP key exchange requires an RTSPS connection.")},
        {"SRTP key at session level",
         [](const QByteArray&, int cSeq) {
             return okWithBody(cSeq, {}, "v=0\r\ns=cam\r\nt=0 0\r\n"
                                         "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVoxMjM0\r\n"
                                         "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n");
         },
         QStringLiteral("Streaming connection failed: SRTP keys must be specified separately for each media track.")},
        {"no supported video, after a request of the camera",
         [](const QByteArray& request, int cSeq) {
             if (request.startsWith("DESCRIBE"))
                 return QByteArray("OPTIONS * RTSP/1.0\r\nCSeq: 77\r\n\r\n")
                     + okWithBody(cSeq, {}, "v=0\r\ns=cam\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n");
             return QByteArray();
         },
         QStringLiteral("Unsupported codec: No supported video track in SDP")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedCamera camera(c.answer);
        SessionRun run(configuration(camera.url()));
        run.start();
        ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
        const auto failed = std::find_if(run.statuses.begin(), run.statuses.end(),
                                         [](const auto& s) { return s.kind == LiveStreamStatus::Kind::failed; });
        ASSERT_NE(failed, run.statuses.end());
        EXPECT_EQ(failed->message, c.message);
        for (const QByteArray& request : camera.received)
            EXPECT_FALSE(request.contains("X-Injected")) << request.constData();
    }
}

TEST(RtspVideoSession, AnswersRequestsOfTheCamera)
{
    ScriptedCamera camera([](const QByteArray& request, int) -> QByteArray {
        if (request.startsWith("DESCRIBE"))
            return "GET_PARAMETER rtsp://127.0.0.1/stream RTSP/1.0\r\nCSeq: 41\r\n\r\n"
                   "SET_PARAMETER rtsp://127.0.0.1/stream RTSP/1.0\r\nCSeq: 42\r\nContent-Length: 3\r\n\r\nx=1";
        return {};
    });
    SessionRun run(configuration(camera.url()));
    run.start();
    ASSERT_TRUE(test::waitUntil([&] { return camera.received.size() >= 3; }));
    EXPECT_TRUE(camera.received[1].startsWith("RTSP/1.0 200 OK\r\nCSeq: 41\r\n")) << camera.received[1].constData();
    EXPECT_TRUE(camera.received[2].startsWith("RTSP/1.0 501 Not Implemented\r\nCSeq: 42\r\n")) << camera.received[2].constData();
    EXPECT_FALSE(run.statusKinds().contains(LiveStreamStatus::Kind::failed));
    run.session.cancelImmediately(QStringLiteral("done"));
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
}

namespace {

// One interleaved RTP packet on channel 0 carrying a whole IDR slice, or a whole non-IDR slice (marker set).
QByteArray interleavedFrame(std::uint16_t sequence, std::uint32_t timestamp, std::uint32_t ssrc, bool key)
{
    QByteArray rtp;
    rtp.append(char(0x80)).append(char(0x80 | 96));
    rtp.append(char(sequence >> 8)).append(char(sequence & 0xFF));
    for (const std::uint32_t word : {timestamp, ssrc}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            rtp.append(char((word >> shift) & 0xFF));
    }
    rtp.append(char(key ? 0x65 : 0x41)).append(QByteArray(16, char(0x88)));
    return QByteArray("$") + char(0) + char(rtp.size() >> 8) + char(rtp.size() & 0xFF) + rtp;
}

QByteArray interleavedKeyFrame(std::uint16_t sequence, std::uint32_t timestamp, std::uint32_t ssrc)
{
    return interleavedFrame(sequence, timestamp, ssrc, true);
}

const QByteArray kCameraSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\na=control:*\r\n"
                              "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                              "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LAFdoFB+wFqDAwNSgAAAMACAAAAwD0eLF1,aM48gA==\r\n"
                              "a=control:stream=0\r\n";

} // namespace

TEST(RtspVideoSession, FollowsANewSourceInsteadOfFreezing)
{
    struct Case {
        const char* what;
        std::uint32_t secondSsrc;
        std::uint16_t secondSequence;
    };
    const Case cases[] = {
        {"encoder restart with a new SSRC", 0x2222, 50000},
        {"same SSRC, sequence far behind after an outage", 0x1111, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedCamera camera([&](const QByteArray& request, int cSeq) -> QByteArray {
            if (request.startsWith("DESCRIBE"))
                return okWithBody(cSeq, "Content-Base: rtsp://127.0.0.1/stream/\r\n", kCameraSdp);
            if (request.startsWith("SETUP"))
                return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq)
                    + "\r\nSession: 42;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
            QByteArray answer = "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n\r\n";
            if (request.startsWith("PLAY")) {
                for (std::uint16_t i = 0; i < 5; ++i)
                    answer += interleavedKeyFrame(60000 + i, 3000u * i, 0x1111);
                for (std::uint16_t i = 0; i < 6; ++i)
                    answer += interleavedKeyFrame(c.secondSequence + i, 900000u + 3000u * i, c.secondSsrc);
            }
            return answer;
        });
        SessionRun run(configuration(camera.url()));
        run.start();
        // The last frame of each source completes only when the next one begins.
        ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 11 || run.finished; }));
        EXPECT_EQ(run.videoFrames.size(), 11);
        run.session.cancelImmediately(QStringLiteral("done"));
        ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
    }
}

TEST(RtspVideoSession, OneStrayPacketDoesNotRestartTheStream)
{
    struct Case {
        const char* what;
        std::uint32_t ssrc;
        int sequenceOffset;
    };
    const Case cases[] = {
        {"another SSRC", 0x2222, 17},
        {"the same SSRC far behind", 0x1111, -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedCamera camera([&](const QByteArray& request, int cSeq) -> QByteArray {
            if (request.startsWith("DESCRIBE"))
                return okWithBody(cSeq, "Content-Base: rtsp://127.0.0.1/stream/\r\n", kCameraSdp);
            if (request.startsWith("SETUP"))
                return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq)
                    + "\r\nSession: 42;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
            QByteArray answer = "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n\r\n";
            if (request.startsWith("PLAY")) {
                // One key frame, then predicted frames with a lone forged packet after every fifth.
                for (std::uint16_t i = 0; i < 20; ++i) {
                    answer += interleavedFrame(60000 + i, 3000u * i, 0x1111, i == 0);
                    if (i % 5 == 4)
                        answer += interleavedFrame(std::uint16_t(60000 + i + c.sequenceOffset), 777000u + i, c.ssrc, true);
                }
            }
            return answer;
        });
        SessionRun run(configuration(camera.url()));
        run.start();
        ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 20 || run.finished; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(run.videoFrames.size(), 20);
        for (const auto& frame : run.videoFrames)
            EXPECT_LT(frame.rtpTimestamp.value_or(0), 777000u);
        run.session.cancelImmediately(QStringLiteral("done"));
        ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
    }
}

namespace {

// A camera-side SRTP sender (libsrtp2), keyed like the a=crypto line of the SDP below.
class SrtpSender {
public:
    explicit SrtpSender(QByteArray master) : m_key(std::move(master))
    {
        srtp_init();
        srtp_policy_t policy;
        std::memset(&policy, 0, sizeof policy);
        srtp_crypto_policy_set_rtp_default(&policy.rtp);
        srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
        policy.ssrc.type = ssrc_any_outbound;
        policy.key = reinterpret_cast<unsigned char*>(m_key.data());
        srtp_create(&m_session, &policy);
    }
    ~SrtpSender() { srtp_dealloc(m_session); }

    // Protects the RTP packet inside one interleaved frame.
    QByteArray protectInterleaved(const QByteArray& frame)
    {
        QByteArray rtp = frame.mid(4);
        int size = static_cast<int>(rtp.size());
        rtp.resize(size + SRTP_MAX_TRAILER_LEN);
        srtp_protect(m_session, rtp.data(), &size);
        rtp.resize(size);
        return QByteArray("$") + char(0) + char(rtp.size() >> 8) + char(rtp.size() & 0xFF) + rtp;
    }

    // A protected RTCP sender report inside one interleaved frame on channel 1.
    QByteArray protectedSenderReport(std::uint32_t ssrc)
    {
        QByteArray rtcp;
        rtcp.append(char(0x80)).append(char(200)).append(char(0)).append(char(6));
        for (const std::uint32_t word : {ssrc, 0xE0000000u, 0u, 0u, 1u, 100u})
            for (int shift = 24; shift >= 0; shift -= 8)
                rtcp.append(char((word >> shift) & 0xFF));
        int size = static_cast<int>(rtcp.size());
        rtcp.resize(size + SRTP_MAX_TRAILER_LEN + 4);
        srtp_protect_rtcp(m_session, rtcp.data(), &size);
        rtcp.resize(size);
        return QByteArray("$") + char(1) + char(rtcp.size() >> 8) + char(rtcp.size() & 0xFF) + rtcp;
    }

private:
    QByteArray m_key;
    srtp_t m_session = nullptr;
};

} // namespace

namespace {

// An RTSPS camera's own certificate and the server side of its TLS.
struct SrtpCameraServer {
    QSslCertificate certificate;
    QSslConfiguration tls;
};

std::optional<SrtpCameraServer> srtpCameraServer()
{
    QString keyPath;
    QString certPath;
    SrtpCameraServer server{makeCertificate(QStringLiteral("srtp-camera"), &keyPath, &certPath),
                            QSslConfiguration::defaultConfiguration()};
    QFile keyFile(keyPath);
    if (server.certificate.isNull() || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    server.tls.setLocalCertificate(server.certificate);
    server.tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    server.tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return server;
}

// A camera offering one SDES-keyed H.264 track over interleaved TCP; its PLAY answer is followed
// by what `media` gives.
std::function<QByteArray(const QByteArray&, int)> srtpCameraScript(const QByteArray& master,
                                                                  std::function<QByteArray()> media)
{
    const QByteArray sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\n"
                           "m=video 0 RTP/SAVP 96\r\na=rtpmap:96 H264/90000\r\n"
                           "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LAFdoFB+wFqDAwNSgAAAMACAAAAwD0eLF1,aM48gA==\r\n"
                           "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + master.toBase64() + "\r\na=control:stream=0\r\n";
    return [sdp, media = std::move(media)](const QByteArray& request, int cSeq) -> QByteArray {
        if (request.startsWith("DESCRIBE"))
            return okWithBody(cSeq, {}, sdp);
        if (request.startsWith("SETUP"))
            return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq)
                + "\r\nSession: 7\r\nTransport: RTP/SAVP/TCP;unicast;interleaved=0-1\r\n\r\n";
        QByteArray answer = "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n\r\n";
        if (request.startsWith("PLAY"))
            answer += media();
        return answer;
    };
}

} // namespace

TEST(RtspVideoSession, DecryptsSdesSrtpOverRtspsAndKeepsTheKeyOutOfLogs)
{
    const auto server = srtpCameraServer();
    ASSERT_TRUE(server);

    QByteArray master;
    for (int i = 0; i < 30; ++i)
        master.append(char(0x40 + i));
    const QByteArray inlineKey = master.toBase64();
    SrtpSender sender(master);
    ScriptedCamera camera(srtpCameraScript(master, [&] {
                              QByteArray media;
                              for (std::uint16_t i = 0; i < 5; ++i)
                                  media += sender.protectInterleaved(interleavedKeyFrame(100 + i, 3000u * i, 0x5151));
                              return media;
                          }),
                          server->tls);

    test::LogCapture log; // every category: the key may appear in no line
    auto settings = configuration(camera.url());
    settings.serverCertificate = server->certificate.toDer();
    SessionRun run(settings);
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 5 || run.finished; }));
    run.session.cancelImmediately(QStringLiteral("done"));
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }));

    EXPECT_EQ(run.videoFrames.size(), 5);
    EXPECT_EQ(run.videoFrames.first().accessUnit.right(17), QByteArray(1, char(0x65)) + QByteArray(16, char(0x88)));
    const auto setup = std::find_if(camera.received.begin(), camera.received.end(),
                                    [](const QByteArray& r) { return r.startsWith("SETUP"); });
    ASSERT_NE(setup, camera.received.end());
    EXPECT_TRUE(setup->contains("Transport: RTP/SAVP/TCP;unicast;interleaved=0-1\r\n"));
    const QStringList logged = log.lines();
    EXPECT_FALSE(logged.isEmpty());
    for (const QString& message : logged)
        ASSERT_FALSE(message.contains(QString::fromLatin1(inlineKey))) << message.toStdString();
}

TEST(RtspVideoSession, DropsForgedAndReplayedSrtpPacketsWithoutEndingTheStream)
{
    const auto server = srtpCameraServer();
    ASSERT_TRUE(server);

    const QByteArray master(30, char(0x5A));
    SrtpSender sender(master);
    // Flips the last byte of the authentication tag: what a forger without the key sends.
    const auto forged = [](QByteArray frame) {
        frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x01);
        return frame;
    };
    ScriptedCamera camera(srtpCameraScript(master, [&] {
                              QByteArray media;
                              const QByteArray first = sender.protectInterleaved(interleavedKeyFrame(100, 0, 0x5151));
                              const QByteArray second = sender.protectInterleaved(interleavedKeyFrame(101, 3000, 0x5151));
                              const QByteArray report = sender.protectedSenderReport(0x5151);
                              const QByteArray nextReport = sender.protectedSenderReport(0x5151);
                              const QByteArray tooShort = QByteArray("$") + char(0) + char(0) + char(4) + "junk";
                              media += first + forged(second) + second + second + report + forged(nextReport) + nextReport + report
                                  + tooShort + first;
                              // The drops come before the last frame, so they are counted once it arrives.
                              for (std::uint16_t i = 2; i < 5; ++i)
                                  media += sender.protectInterleaved(interleavedKeyFrame(100 + i, 3000u * i, 0x5151));
                              return media;
                          }),
                          server->tls);

    test::LogCapture log;
    auto settings = configuration(camera.url());
    settings.serverCertificate = server->certificate.toDer();
    SessionRun run(settings);
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 5 || run.finished; }));
    run.session.cancelImmediately(QStringLiteral("done"));
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }));

    EXPECT_EQ(run.videoFrames.size(), 5);
    EXPECT_FALSE(run.statusKinds().contains(LiveStreamStatus::Kind::failed));
    // Counted, and summarised rather than logged per packet.
    const QStringList dropLines = log.containing(QStringLiteral("SRTP packets dropped"));
    ASSERT_FALSE(dropLines.isEmpty());
    const QRegularExpression counts(QStringLiteral("unauthenticated=(\\d+) replayed=(\\d+)"));
    int unauthenticated = 0;
    int replayed = 0;
    for (const QString& line : dropLines) {
        const auto match = counts.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        unauthenticated += match.captured(1).toInt();
        replayed += match.captured(2).toInt();
    }
    EXPECT_EQ(unauthenticated, 3); // forged RTP, forged RTCP, a packet too short for its tag
    EXPECT_EQ(replayed, 3);        // packet 101 again, the first sender report again, packet 100 again
}

TEST(RtspVideoSession, SilentCameras)
{
    // A camera that answers DESCRIBE but never SETUP: the request times out and start fails.
    const auto silentSetup = [](const QByteArray& request, int cSeq) -> QByteArray {
        if (request.startsWith("DESCRIBE"))
            return okWithBody(cSeq, "Content-Base: rtsp://127.0.0.1/stream/\r\n", kCameraSdp);
        return {};
    };
    {
        ScriptedCamera camera(silentSetup);
        auto settings = configuration(camera.url());
        settings.requestTimeout = 300ms;
        SessionRun run(settings);
        run.start();
        ASSERT_TRUE(run.runUntil([&] { return run.finished && run.startFinished(); }));
        EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::failed,
                                            LiveStreamStatus::Kind::stopped}));
        EXPECT_EQ(run.statuses[1].message, QStringLiteral("Streaming connection timed out"));
    }
    // Stopped while SETUP waits: no TEARDOWN (no session yet), the start ends, the stream ends stopped.
    {
        ScriptedCamera camera(silentSetup);
        SessionRun run(configuration(camera.url()));
        run.start();
        ASSERT_TRUE(test::waitUntil([&] { return camera.received.size() == 2; }));
        run.stop();
        ASSERT_TRUE(run.runUntil([&] { return run.startFinished(); }));
        EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::stopped}));
        EXPECT_EQ(camera.received.size(), 2);
    }
}

TEST(RtspVideoSession, UdpOffersTheCameraAnswersDifferently)
{
    struct Case {
        const char* what;
        QByteArray udpTransportAnswer; // the answer to a SETUP that offered UDP
        bool expectsTeardownAndRetry;
    };
    const Case cases[] = {
        {"UDP accepted but no datagram arrives", "RTP/AVP;unicast;client_port=20000-20001;server_port=9-10", true},
        {"interleaved answered to a UDP offer", "RTP/AVP/TCP;unicast;interleaved=0-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool interleaved = false;
        ScriptedCamera camera([&](const QByteArray& request, int cSeq) -> QByteArray {
            const QByteArray head = "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n";
            if (request.startsWith("DESCRIBE"))
                return okWithBody(cSeq, "Content-Base: rtsp://127.0.0.1/stream/\r\n", kCameraSdp);
            if (request.startsWith("SETUP")) {
                const QByteArray transport = request.contains("client_port=") ? c.udpTransportAnswer
                                                                                : QByteArray("RTP/AVP/TCP;unicast;interleaved=0-1");
                interleaved = transport.contains("interleaved");
                return head + "Session: 99;timeout=60\r\nTransport: " + transport + "\r\n\r\n";
            }
            QByteArray answer = head + "\r\n";
            if (request.startsWith("PLAY") && interleaved) {
                for (std::uint16_t i = 0; i < 3; ++i)
                    answer += interleavedKeyFrame(i, 3000u * i, 0x7777);
            }
            return answer;
        });
        auto settings = configuration(camera.url(), CameraTransportMode::udp);
        settings.udpMediaTimeout = 300ms;
        SessionRun run(settings);
        run.start();
        // Frames that share a read with the PLAY answer can reach the stream before its status does.
        ASSERT_TRUE(run.runUntil([&] {
            return (run.videoFrames.size() >= 3 && run.statusKinds().contains(LiveStreamStatus::Kind::streaming))
                   || run.finished;
        }));
        EXPECT_EQ(run.session.negotiatedTransport(), CameraTransportMode::tcp);
        EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::streaming}));

        QList<QByteArray> methods;
        QList<int> cSeqs;
        for (const QByteArray& request : std::as_const(camera.received)) {
            methods << request.left(request.indexOf(' '));
            const qsizetype at = request.indexOf("CSeq: ");
            cSeqs << request.mid(at + 6, request.indexOf("\r\n", at) - at - 6).toInt();
        }
        if (c.expectsTeardownAndRetry) {
            const qsizetype teardown = methods.indexOf("TEARDOWN");
            ASSERT_GE(teardown, 0);
            EXPECT_TRUE(camera.received[teardown].contains("Session: 99\r\n"));
            EXPECT_EQ(methods.mid(teardown + 1, 3), (QList<QByteArray>{"DESCRIBE", "SETUP", "PLAY"}));
        } else {
            EXPECT_FALSE(methods.contains("TEARDOWN"));
            EXPECT_EQ(methods.count("DESCRIBE"), 1);
        }
        // One CSeq counter for the whole session, retry and TEARDOWN included.
        for (qsizetype i = 1; i < cSeqs.size(); ++i)
            EXPECT_EQ(cSeqs[i], cSeqs[i - 1] + 1) << methods[i].constData();
        run.session.cancelImmediately(QStringLiteral("done"));
        ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
    }
}

TEST(RtspVideoSession, UdpMediaFromACameraThatNamesNoServerPorts)
{
    QUdpSocket sender;
    ScriptedCamera camera([&](const QByteArray& request, int cSeq) -> QByteArray {
        const QByteArray head = "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n";
        if (request.startsWith("DESCRIBE"))
            return okWithBody(cSeq, "Content-Base: rtsp://127.0.0.1/stream/\r\n", kCameraSdp);
        if (request.startsWith("SETUP")) {
            const qsizetype at = request.indexOf("client_port=");
            if (at < 0)
                return "RTSP/1.0 461 Unsupported Transport\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n\r\n";
            const QByteArray ports = request.mid(at + 12, request.indexOf("\r\n", at) - at - 12);
            return head + "Session: 5\r\nTransport: RTP/AVP;unicast;client_port=" + ports + "\r\n\r\n";
        }
        if (request.startsWith("PLAY")) {
            const QByteArray setup = *std::find_if(camera.received.begin(), camera.received.end(),
                                                   [](const QByteArray& r) { return r.startsWith("SETUP"); });
            const quint16 port = setup.mid(setup.indexOf("client_port=") + 12, 5).toUShort();
            for (std::uint16_t i = 0; i < 3; ++i)
                sender.writeDatagram(interleavedKeyFrame(i, 3000u * i, 0x4444).mid(4), QHostAddress::LocalHost, port);
        }
        return head + "\r\n";
    });
    auto settings = configuration(camera.url(), CameraTransportMode::udp);
    SessionRun run(settings);
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 3 || run.finished; }));
    EXPECT_EQ(run.videoFrames.size(), 3);
    EXPECT_EQ(run.session.negotiatedTransport(), CameraTransportMode::udp);
    for (const QByteArray& request : std::as_const(camera.received))
        EXPECT_FALSE(request.startsWith("TEARDOWN"));
    run.session.cancelImmediately(QStringLiteral("done"));
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
}

namespace {

QByteArray interleavedSlice(std::uint16_t sequence, std::uint32_t timestamp, bool key)
{
    QByteArray frame = interleavedKeyFrame(sequence, timestamp, 0x3333);
    if (!key)
        frame[4 + 12] = char(0x41); // a non-IDR slice
    return frame;
}

struct RecordingCaptureSink final : LiveMediaCaptureSink {
    void receive(const LiveStreamEvent::Payload& payload) override
    {
        std::lock_guard lock(mutex);
        if (const auto* frame = std::get_if<LiveVideoFrame>(&payload))
            frames << frame->rtpTimestamp.value_or(0);
    }
    void interrupted(const QString& reason) override
    {
        std::lock_guard lock(mutex);
        interruptions << reason;
    }
    std::mutex mutex;
    QList<std::uint32_t> frames;
    QStringList interruptions;
};

struct RecordingVideoSink final : LiveVideoFrameSink {
    void receive(const LiveVideoFrame& frame) override
    {
        std::lock_guard lock(mutex);
        frames << frame.rtpTimestamp.value_or(0);
    }
    std::mutex mutex;
    QList<std::uint32_t> frames;
};

} // namespace

TEST(RtspVideoSession, SequenceGapsDuplicatesAndTheKeyFrameGate)
{
    struct Packet {
        std::uint16_t sequence;
        std::uint32_t timestamp;
        bool key;
    };
    const Packet packets[] = {
        {65534, 0, true},     {65535, 3000, false}, {0, 6000, false},     // wraps in order
        {0, 6000, false},     {65535, 3000, false},                       // duplicate and late: dropped
        {2, 12000, false},    {3, 15000, false},                          // one packet lost: withheld
        {4, 18000, true},     {5, 21000, false},                          // the key frame resumes
    };
    ScriptedCamera camera([&](const QByteArray& request, int cSeq) -> QByteArray {
        const QByteArray head = "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cSeq) + "\r\n";
        if (request.startsWith("DESCRIBE"))
            return okWithBody(cSeq, "Content-Base: rtsp://127.0.0.1/stream/\r\n", kCameraSdp);
        if (request.startsWith("SETUP"))
            return head + "Session: 5\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
        QByteArray answer = head + "\r\n";
        if (request.startsWith("PLAY")) {
            for (const Packet& packet : packets)
                answer += interleavedSlice(packet.sequence, packet.timestamp, packet.key);
        }
        return answer;
    });
    SessionRun run(configuration(camera.url()));
    const auto capture = std::make_shared<RecordingCaptureSink>();
    const auto video = std::make_shared<RecordingVideoSink>();
    run.session.setCaptureSink(capture);
    run.session.setVideoSink(video);
    run.start();
    const QList<std::uint32_t> expected{0, 3000, 6000, 18000, 21000};
    ASSERT_TRUE(run.runUntil([&] {
        std::lock_guard lock(video->mutex);
        return video->frames.size() >= expected.size() || run.finished;
    }));
    run.session.cancelImmediately(QStringLiteral("done"));
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }));

    EXPECT_EQ(video->frames, expected);
    EXPECT_EQ(capture->frames, expected);
    EXPECT_EQ(capture->interruptions,
              QStringList{QStringLiteral("The camera lost video packets. Recording stopped to preserve the completed part.")});
    EXPECT_TRUE(run.videoFrames.isEmpty()); // a video sink takes the frames instead of the stream
    EXPECT_FALSE(run.videoFormats.isEmpty());
    // What playback decides UDP or TCP by: one packet lost, and the 12000 ticks from the last whole
    // picture to the key frame, less one picture's 3000, at 90 kHz.
    const auto reception = run.session.reception();
    ASSERT_TRUE(reception);
    EXPECT_EQ(reception->videoPacketsReceived, 7u);
    EXPECT_EQ(reception->videoPacketsLost, 1u);
    EXPECT_NEAR(reception->lostPictureSeconds, 0.1, 1e-9);
}

// A UniFi Protect stream path is a bearer token: no log line of such a session may carry it, while
// other cameras keep their path in the log for support.
// Any stream's path may be its key, whichever RTP behaviour plays it.
TEST(RtspVideoSession, SessionsLogTheStreamAddressWithoutItsPath)
{
    const QString alias = QStringLiteral("Qx7SecretAliasK2");
    test::TestCamera camera({QStringLiteral("--path"), QStringLiteral("/") + alias, QStringLiteral("--audio"),
                             QStringLiteral("none")});
    ASSERT_TRUE(camera.isReady());
    for (const auto behavior : {RtspRtpBehavior::uniFiProtect, RtspRtpBehavior::standard}) {
        SCOPED_TRACE(description(behavior).toStdString());
        test::LogCapture log; // every category
        {
            auto settings = configuration(camera.url(QStringLiteral("/") + alias));
            settings.username.clear();
            settings.password.clear();
            settings.rtpBehavior = behavior;
            SessionRun run(settings);
            run.start();
            ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 3 || run.finished; }));
            EXPECT_FALSE(run.videoFrames.isEmpty());
            run.stop();
        }
        const QString bareAddress = QStringLiteral("rtsp://127.0.0.1:%1").arg(camera.port());
        const QStringList started = log.containing(QStringLiteral("RTSP session start url="));
        ASSERT_EQ(started.size(), 1);
        EXPECT_TRUE(started.first().contains(QStringLiteral("url=") + bareAddress + u' ')) << started.first().toStdString();
        for (const QString& message : log.lines())
            ASSERT_FALSE(message.contains(alias)) << message.toStdString();
    }
}

namespace {

// The test camera behind rtsp_quirks_relay.py, which passes everything through but what its options
// answer themselves; the client talks to the relay.
struct RelayedCamera {
    RelayedCamera(const QStringList& cameraArguments, const QStringList& relayArguments)
        : camera(cameraArguments)
    {
        if (camera.isReady())
            relay.emplace(QStringList{QStringLiteral("--upstream"), QString::number(camera.port())} + relayArguments,
                          QStringLiteral("rtsp_quirks_relay.py"));
    }
    bool isReady() const { return relay && relay->isReady(); }
    QString url() const { return relay->url(); }
    // The relay as the session's sentences name it.
    QString address() const { return RtspFailureWords::address(QStringLiteral("127.0.0.1"), relay->port()); }
    // The requests of one method the relay saw, refused or passed on.
    int requests(const QString& method) { return int(relay->output().count(QStringLiteral("request ") + method)); }

    test::TestCamera camera;
    std::optional<test::TestCamera> relay;
};

} // namespace

// VLC's server answers a request without credentials with a 401 that carries no CSeq: it is the
// answer of the one request waiting, so the right password plays and a wrong one fails at once
// (not after the request timeout).
TEST(RtspVideoSession, AnAnswerWithoutCSeqGoesToTheOneRequestWaiting)
{
    struct Case {
        const char* what;
        QString password;
        std::optional<QString> failure;
    };
    const Case cases[] = {
        {"right password", QStringLiteral("secret"), std::nullopt},
        {"wrong password", QStringLiteral("wrong"),
         QStringLiteral("The camera refused this user name or password. Correct them in the camera's settings, then try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RelayedCamera server({QStringLiteral("--audio"), QStringLiteral("none")},
                                 {QStringLiteral("--basic"), QStringLiteral("admin:secret")});
        ASSERT_TRUE(server.isReady());
        test::LogCapture log{QStringLiteral("RTSP")};
        auto settings = configuration(server.url());
        settings.password = c.password;
        settings.requestTimeout = 120s; // far beyond the wait below
        SessionRun run(settings);
        run.start();
        ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 5 || run.finished; }, 30000));
        EXPECT_FALSE(log.containing(QStringLiteral("RTSP response without CSeq taken as the answer to the only pending "
                                                   "request method=DESCRIBE cseq=1 status=401")).isEmpty());
        if (c.failure) {
            EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::failed,
                                                LiveStreamStatus::Kind::stopped}));
            ASSERT_GE(run.statuses.size(), 2);
            EXPECT_EQ(run.statuses[1].message, *c.failure);
            EXPECT_EQ(run.statuses[1].detail, QStringLiteral("Authentication failed: RTSP DESCRIBE failed with 401"));
            // The relay's report of the second request can reach us after the session has ended.
            run.runUntil([&] { return server.requests(QStringLiteral("DESCRIBE")) >= 2; }, 5000);
            EXPECT_EQ(server.requests(QStringLiteral("DESCRIBE")), 2); // bare, then once with the password
            continue;
        }
        EXPECT_GE(run.videoFrames.size(), 5);
        EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::streaming}));
        run.stop();
    }
}

// With several requests waiting (discovery's OPTIONS not answered when keep-alive's goes out), an
// answer without CSeq cannot be placed: the session fails at once and says why.
TEST(RtspVideoSession, AnAnswerWithoutCSeqWhileSeveralWaitFailsTheSession)
{
    int options = 0;
    ScriptedCamera camera([&options](const QByteArray& request, int cSeq) -> QByteArray {
        const QByteArray cSeqLine = "CSeq: " + QByteArray::number(cSeq) + "\r\n";
        if (request.startsWith("DESCRIBE"))
            return okWithBody(cSeq, "Content-Type: application/sdp\r\n", kSdp);
        if (request.startsWith("SETUP"))
            return "RTSP/1.0 200 OK\r\n" + cSeqLine
                + "Session: 1234;timeout=2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
        if (request.startsWith("OPTIONS") && ++options == 1)
            return {}; // discovery's, left waiting
        if (request.startsWith("OPTIONS"))
            return "RTSP/1.0 200 OK\r\n\r\n";
        return "RTSP/1.0 200 OK\r\n" + cSeqLine + "\r\n";
    });
    SessionRun run(configuration(camera.url()));
    run.start();
    ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
    EXPECT_EQ(options, 2);
    EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::streaming,
                                        LiveStreamStatus::Kind::failed}));
    EXPECT_EQ(run.statuses.last().message,
              QStringLiteral("The camera sent an RTSP response without a CSeq header while several requests were "
                             "waiting, so it cannot be matched to one."));
}

// Servers that only send over UDP refuse media on the RTSP connection with 461, or with 400 to that
// SETUP. A camera set to TCP then gets one attempt over UDP; either way there is never a third.
TEST(RtspVideoSession, RefusedInterleavedMediaIsTriedOnceOverUdp)
{
    struct Case {
        const char* what;
        QStringList cameraArguments;
        QStringList relayArguments;
        CameraTransportMode transport;
        std::optional<QString> failure; // none: plays over UDP
        QString retry;                  // the warning of the second attempt, whose line ends with `reason`
        QString reason;
    };
    const QString overUdp = QStringLiteral("RTSP TCP interleaved media refused; retrying over UDP url=");
    const Case cases[] = {
        {"461 from a server that only sends over UDP", {QStringLiteral("--protocols"), QStringLiteral("udp")}, {},
         CameraTransportMode::tcp, std::nullopt, overUdp,
         QStringLiteral(" reason=SETUP refused status=461 reason=Unsupported transport")},
        {"400 to the interleaved SETUP", {}, {QStringLiteral("--refuse-interleaved"), QStringLiteral("400")},
         CameraTransportMode::tcp, std::nullopt, overUdp, QStringLiteral(" reason=SETUP refused status=400 reason=Bad Request")},
        // 461 both ways: the camera sends by multicast only, said in words.
        {"set to TCP, refused both ways", {QStringLiteral("--protocols"), QStringLiteral("tcp")},
         {QStringLiteral("--refuse-interleaved"), QStringLiteral("461")}, CameraTransportMode::tcp,
         QStringLiteral("Network request failed (461): Unsupported transport"), overUdp,
         QStringLiteral(" reason=SETUP refused status=461 reason=Unsupported transport")},
        {"set to UDP, refused both ways", {QStringLiteral("--protocols"), QStringLiteral("tcp")},
         {QStringLiteral("--refuse-interleaved"), QStringLiteral("461")}, CameraTransportMode::udp,
         QStringLiteral("Network request failed (461): Unsupported transport"),
         QStringLiteral("RTSP UDP media attempt abandoned; retrying over TCP interleaved url="),
         QStringLiteral(" reason=SETUP refused status=461 reason=Unsupported transport")},
        {"a multicast-only server, set to TCP", {QStringLiteral("--protocols"), QStringLiteral("multicast")}, {},
         CameraTransportMode::tcp, QStringLiteral("Network request failed (461): Unsupported transport"), overUdp,
         QStringLiteral(" reason=SETUP refused status=461 reason=Unsupported transport")},
        {"a multicast-only server, set to UDP", {QStringLiteral("--protocols"), QStringLiteral("multicast")}, {},
         CameraTransportMode::udp, QStringLiteral("Network request failed (461): Unsupported transport"),
         QStringLiteral("RTSP UDP media attempt abandoned; retrying over TCP interleaved url="),
         QStringLiteral(" reason=SETUP refused status=461 reason=Unsupported transport")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RelayedCamera server(QStringList{QStringLiteral("--audio"), QStringLiteral("none")} + c.cameraArguments,
                                 c.relayArguments);
        ASSERT_TRUE(server.isReady());
        test::LogCapture log{QStringLiteral("RTSP")};
        SessionRun run(configuration(server.url(), c.transport));
        run.start();
        ASSERT_TRUE(run.runUntil([&] { return run.videoFrames.size() >= 10 || run.finished; }, 30000));
        ASSERT_TRUE(run.runUntil([&] { return run.startFinished(); }));
        const QStringList retries = log.containing(c.retry);
        ASSERT_EQ(retries.size(), 1) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(retries.first().endsWith(c.reason)) << retries.first().toStdString();
        // The refused SETUP and the one of the other attempt.
        EXPECT_EQ(server.requests(QStringLiteral("SETUP")), 2);
        if (c.failure) {
            EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::failed,
                                                LiveStreamStatus::Kind::stopped}));
            ASSERT_GE(run.statuses.size(), 2);
            EXPECT_EQ(run.statuses[1].message, RtspFailureWords::multicastOnly(server.address()));
            EXPECT_EQ(run.statuses[1].detail, *c.failure);
            continue;
        }
        EXPECT_EQ(run.statusKinds(), (QList{LiveStreamStatus::Kind::connecting, LiveStreamStatus::Kind::streaming}));
        EXPECT_EQ(run.session.negotiatedTransport(), CameraTransportMode::udp);
        EXPECT_FALSE(run.frameBeforeFormat);
        expectIncreasingTimes(run.videoFrames);
        run.stop();
        EXPECT_EQ(run.statuses.last().kind, LiveStreamStatus::Kind::stopped);
    }
}

// Only a refused interleaved SETUP brings the attempt over UDP: another status, or a refusal of
// anything but that SETUP, ends the start as before.
TEST(RtspVideoSession, OnlyARefusedInterleavedSetupTurnsToUdp)
{
    struct Case {
        const char* what;
        QByteArray describeStatus;
        QByteArray interleavedSetupStatus;
        QList<QByteArray> setupTransports; // each SETUP's, in order: interleaved or client_port
        QString failure;
    };
    const Case cases[] = {
        {"400 to the interleaved SETUP", "200 OK", "400 Bad Request", {"interleaved=", "client_port="},
         QStringLiteral("Network request failed (404): Not Found")},
        {"461 to the interleaved SETUP", "200 OK", "461 Unsupported transport", {"interleaved=", "client_port="},
         QStringLiteral("Network request failed (404): Not Found")},
        {"500 to the interleaved SETUP", "200 OK", "500 Internal Server Error", {"interleaved="},
         QStringLiteral("Network request failed (500): Internal Server Error")},
        {"400 to DESCRIBE", "400 Bad Request", "461 Unsupported transport", {},
         QStringLiteral("Network request failed (400): Bad Request")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The UDP SETUP is answered 404, which ends the second attempt before any media would be due.
        ScriptedCamera camera([&c](const QByteArray& request, int cSeq) -> QByteArray {
            const QByteArray cSeqLine = "CSeq: " + QByteArray::number(cSeq) + "\r\n";
            if (request.startsWith("DESCRIBE"))
                return c.describeStatus == "200 OK" ? okWithBody(cSeq, "Content-Type: application/sdp\r\n", kSdp)
                                                    : "RTSP/1.0 " + c.describeStatus + "\r\n" + cSeqLine + "\r\n";
            if (request.startsWith("SETUP"))
                return "RTSP/1.0 " + (request.contains("interleaved=") ? c.interleavedSetupStatus : "404 Not Found")
                    + "\r\n" + cSeqLine + "\r\n";
            return "RTSP/1.0 200 OK\r\n" + cSeqLine + "\r\n";
        });
        SessionRun run(configuration(camera.url(), CameraTransportMode::tcp));
        run.start();
        ASSERT_TRUE(run.runUntil([&] { return run.finished; }));
        QList<QByteArray> setups;
        for (const QByteArray& request : camera.received) {
            if (request.startsWith("SETUP"))
                setups << (request.contains("interleaved=") ? "interleaved=" : request.contains("client_port=") ? "client_port=" : "");
        }
        EXPECT_EQ(setups, c.setupTransports);
        const auto failed = std::ranges::find_if(run.statuses, [](const auto& s) { return s.kind == LiveStreamStatus::Kind::failed; });
        ASSERT_NE(failed, run.statuses.end());
        EXPECT_EQ(failed->message, c.failure);
    }
}
