#include "AttachedCameras/AttachedCameraSession.h"
#include "AttachedCameras/SyntheticCaptureBackend.h"
#include "AttachedCameras/SyntheticCaptureDevice.h"
#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/OnvifStreamRegistry.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraRTSP/RtspFailureWords.h"
#include "CameraRTSP/RtspServerTrust.h"
#include "CameraSupport/CertificateChanges.h"
#include "LiveStreaming/LiveStreamStatus.h"
#include "Models/OrlentisError.h"

#include "LivePlaybackTestDoubles.h"

#include <functional>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;
using test::PlaybackHarness;

namespace {

LiveAudioFormat aacFormat()
{
    LiveAudioFormat format;
    format.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::aac);
    format.sampleRate = 48000;
    format.channels = 1;
    format.framesPerPacket = 1024;
    return format;
}

LiveAudioFrame aacFrame()
{
    LiveAudioFrame frame;
    frame.format = aacFormat();
    frame.samples = {QByteArray(16, '\x01')};
    frame.sampleCount = 1;
    return frame;
}

LiveVideoFrame keyFrame()
{
    LiveVideoFrame frame;
    frame.accessUnit = QByteArray("\x00\x00\x00\x01\x65", 5);
    frame.isKeyFrame = true;
    return frame;
}

} // namespace

TEST(LivePlaybackViewModelTests, VideoSilenceOfTenSecondsSchedulesRecoveryButNotOneMillisecondLess)
{
    struct Case {
        CameraConnectionKind kind;
        bool sendsVideo;
        LivePlaybackIssueKind issueKind;
        QString message;
        QString detail;
    };
    const Case cases[] = {
        {CameraConnectionKind::rtsp, false, LivePlaybackIssueKind::network,
         QStringLiteral("No video frames arrived after playback started."),
         QStringLiteral("The streaming connection may be stalled even though the socket has not reported an error.")},
        {CameraConnectionKind::rtsp, true, LivePlaybackIssueKind::network, QStringLiteral("No video frames have arrived recently."),
         QStringLiteral("The streaming connection may be stalled even though the socket has not reported an error.")},
        {CameraConnectionKind::attached, true, LivePlaybackIssueKind::camera,
         QStringLiteral("No video frames have arrived recently."),
         QStringLiteral("The attached camera may be interrupted or in use by another app.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        PlaybackHarness harness;
        auto viewModel = harness.makeViewModel(c.kind);
        auto session = harness.startStreaming(*viewModel);
        if (c.sendsVideo) {
            ASSERT_NE(session->videoSink, nullptr);
            session->videoSink->receive(keyFrame());
            ASSERT_TRUE(test::waitUntil([&] { return viewModel->hasReceivedVideoFrame(); }));
        }

        harness.clock->advance(9999ms);
        viewModel->checkPlaybackHealth();
        EXPECT_FALSE(viewModel->isRecoveryPending());
        EXPECT_EQ(session->stops, 0);

        harness.clock->advance(1ms);
        viewModel->checkPlaybackHealth();
        ASSERT_TRUE(viewModel->isRecoveryPending());
        ASSERT_TRUE(viewModel->currentIssue().has_value());
        EXPECT_EQ(viewModel->currentIssue()->kind, c.issueKind);
        EXPECT_EQ(viewModel->currentIssue()->message, c.message);
        EXPECT_EQ(viewModel->currentIssue()->detail, c.detail);
        EXPECT_TRUE(viewModel->currentIssue()->isRecovering);
        EXPECT_EQ(viewModel->currentIssue()->recoveryAttempt, 1);
        EXPECT_EQ(viewModel->status().kind, LiveStreamStatus::Kind::connecting);
        EXPECT_EQ(harness.schedule.pendingDelay(), std::chrono::nanoseconds(1s));
        EXPECT_TRUE(test::waitUntil([&] { return session->stops == 1; }));
    }
}

TEST(LivePlaybackViewModelTests, AFrozenPictureSaysSoWithinSecondsAndSteadyPicturesEndIt)
{
    for (const auto transport : {CameraTransportMode::tcp, CameraTransportMode::udp}) {
        SCOPED_TRACE(rawValue(transport).toStdString());
        PlaybackHarness harness;
        auto viewModel = harness.makeViewModel(CameraConnectionKind::rtsp, transport);
        auto session = harness.startStreaming(*viewModel);
        ASSERT_NE(session->videoSink, nullptr);
        const auto tick = [&](std::chrono::milliseconds elapsed, bool frame) {
            harness.clock->advance(elapsed);
            if (frame)
                session->videoSink->receive(keyFrame());
            viewModel->checkPlaybackHealth();
        };
        session->videoSink->receive(keyFrame());
        ASSERT_TRUE(test::waitUntil([&] { return viewModel->hasReceivedVideoFrame(); }));
        for (int second = 0; second < 3; ++second)
            tick(1s, true);

        tick(2999ms, false);
        EXPECT_FALSE(viewModel->currentIssue());
        tick(1ms, false);
        ASSERT_TRUE(viewModel->currentIssue());
        EXPECT_EQ(viewModel->currentIssue()->message, LivePlaybackViewModel::kFrozenPictureMessage.toString());
        EXPECT_EQ(viewModel->currentIssue()->kind, LivePlaybackIssueKind::network);
        EXPECT_FALSE(viewModel->isRecoveryPending()) << "a freeze alone says nothing of loss";

        // A frame or two between freezes keeps the notice; steady frames end it.
        tick(1s, true);
        tick(1s, true);
        EXPECT_TRUE(viewModel->currentIssue());
        tick(1s, true);
        EXPECT_FALSE(viewModel->currentIssue());
        tick(3s, false);
        ASSERT_TRUE(viewModel->currentIssue());
        EXPECT_FALSE(viewModel->isRecoveryPending());
        EXPECT_EQ(harness.transports.size(), 1u);
    }
}

// The session's own measure of loss moves UDP to TCP: every camera whose pictures the loss costs
// moves within seconds, one whose picture stops without loss (or that loses next to nothing) does not.
TEST(LivePlaybackViewModelTests, UdpMovesToTcpByTheLossTheSessionMeasures)
{
    struct Case {
        const char* name;
        CameraTransportMode transport;
        // The session's count of lost picture seconds and lost packets after `second` seconds, if it measures.
        std::function<std::optional<LiveStreamReception>(int second)> measured;
        std::function<bool(int second)> sendsPicture;
        std::optional<int> movesAtSecond;
    };
    const auto lossOf = [](double secondsPerSecond) {
        return [secondsPerSecond](int second) {
            return std::optional(LiveStreamReception{std::uint64_t(100 * second), std::uint64_t(2 * second), secondsPerSecond * second});
        };
    };
    const auto steady = [](int) { return true; };
    const Case cases[] = {
        {"UDP losing a third of its pictures", CameraTransportMode::udp, lossOf(0.3), steady, 2},
        {"UDP whose key frames never come through", CameraTransportMode::udp, lossOf(1.0), [](int second) { return second < 2; }, 1},
        {"UDP losing a fifth of a second every five seconds", CameraTransportMode::udp,
         [](int second) { return std::optional(LiveStreamReception{std::uint64_t(100 * second), std::uint64_t(second / 5), 0.2 * (second / 5)}); },
         steady, std::nullopt},
        {"UDP freezing twice without loss", CameraTransportMode::udp, lossOf(0),
         [](int second) { return !(second >= 5 && second < 9) && !(second >= 12 && second < 16); }, std::nullopt},
        {"TCP", CameraTransportMode::tcp, lossOf(0.3), steady, std::nullopt},
        {"UDP with a session that measures nothing", CameraTransportMode::udp,
         [](int) { return std::optional<LiveStreamReception>(); }, steady, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackHarness harness;
        auto viewModel = harness.makeViewModel(CameraConnectionKind::rtsp, c.transport);
        auto session = harness.startStreaming(*viewModel);
        ASSERT_NE(session->videoSink, nullptr);
        session->videoSink->receive(keyFrame());
        ASSERT_TRUE(test::waitUntil([&] { return viewModel->hasReceivedVideoFrame(); }));
        const auto moved = [&] {
            return viewModel->currentIssue() && viewModel->isRecoveryPending()
                   && viewModel->currentIssue()->message == LivePlaybackViewModel::kMovingToTcpMessage.toString();
        };
        std::optional<int> movedAt;
        for (int second = 1; second <= 30 && !movedAt && !viewModel->isRecoveryPending(); ++second) {
            harness.clock->advance(1s);
            session->measured = c.measured(second);
            if (c.sendsPicture(second))
                session->videoSink->receive(keyFrame());
            viewModel->checkPlaybackHealth();
            if (moved())
                movedAt = second;
        }
        EXPECT_EQ(movedAt, c.movesAtSecond);
        if (!c.movesAtSecond) {
            EXPECT_EQ(harness.transports.size(), 1u);
            continue;
        }
        harness.schedule.fire();
        ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 2; }));
        EXPECT_EQ(harness.transports, (std::vector{CameraTransportMode::udp, CameraTransportMode::tcp}));
        EXPECT_EQ(viewModel->camera().transport, CameraTransportMode::udp) << "the record keeps its choice";

        // A camera that will not stream over TCP gets UDP back.
        harness.sessions.back()->yield(LiveStreamStatus::failed(QStringLiteral("RTSP SETUP failed with 461")));
        ASSERT_TRUE(test::waitUntil([&] { return viewModel->isRecoveryPending(); }));
        harness.schedule.fire();
        ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 3; }));
        EXPECT_EQ(harness.transports.back(), CameraTransportMode::udp);
    }
}

// A camera that sends a picture every five seconds is watched at its own pace: it is neither
// frozen nor stalled between its pictures, and a real stop is said and reconnected at that pace.
TEST(LivePlaybackViewModelTests, ASlowCameraIsNeitherFrozenNorStalledBetweenItsPictures)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel(CameraConnectionKind::rtsp, CameraTransportMode::udp);
    auto session = harness.startStreaming(*viewModel);
    ASSERT_NE(session->videoSink, nullptr);
    session->videoSink->receive(keyFrame());
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->hasReceivedVideoFrame(); }));
    for (int second = 1; second <= 60; ++second) {
        harness.clock->advance(1s);
        if (second % 5 == 0)
            session->videoSink->receive(keyFrame());
        viewModel->checkPlaybackHealth();
        ASSERT_FALSE(viewModel->currentIssue()) << "at second " << second << ": " << viewModel->currentIssue()->message.toStdString();
        ASSERT_FALSE(viewModel->isRecoveryPending()) << second;
    }
    // It stops: twice its pace says so, three times reconnects.
    for (int second = 1; second <= 15; ++second) {
        harness.clock->advance(1s);
        viewModel->checkPlaybackHealth();
        EXPECT_EQ(viewModel->currentIssue().has_value(), second >= 10) << second;
        EXPECT_EQ(viewModel->isRecoveryPending(), second >= 15) << second;
    }
}

TEST(LivePlaybackViewModelTests, RecoveriesFollowTheBackoffAndBeginNewGenerations)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    harness.startStreaming(*viewModel);
    const std::chrono::nanoseconds expected[] = {1s, 2s, 4s, 8s, 16s, 32s, 32s};
    for (std::size_t attempt = 0; attempt < std::size(expected); ++attempt) {
        SCOPED_TRACE(attempt + 1);
        auto session = harness.sessions.back();
        const auto generation = viewModel->playbackGeneration();
        session->yield(LiveStreamStatus::failed(QStringLiteral("The camera closed the connection.")));
        ASSERT_TRUE(test::waitUntil([&] { return viewModel->isRecoveryPending(); }));
        EXPECT_EQ(harness.schedule.pendingDelay(), expected[attempt]);
        EXPECT_EQ(viewModel->currentIssue()->detail, QStringLiteral("The streaming session reported a recoverable failure."));

        const auto before = harness.sessions.size();
        harness.schedule.fire();
        ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == before + 1; }));
        EXPECT_GT(viewModel->playbackGeneration(), generation + 1);
        EXPECT_EQ(viewModel->recoveryAttempt(), std::int64_t(attempt + 1));
    }
}

TEST(LivePlaybackViewModelTests, FailedStatusesAreFatalOnlyForConfigurationCodecAuthenticationAndCertificates)
{
    struct Case {
        LiveStreamStatus status;
        bool fatal;
    };
    const Case cases[] = {
        {LiveStreamStatus::failed(QStringLiteral("Unsupported codec: MJPEG")), true},
        {LiveStreamStatus::failed(QStringLiteral("uNsUpPoRtEd CoDeC here")), true},
        // An invalid configuration is final by its case: its sentence does not name it.
        {LiveStreamStatus::failed(
             OrlentisError::invalidConfiguration(QStringLiteral("The stream address contains a space or a line break."))),
         true},
        {LiveStreamStatus::failed(OrlentisError::authenticationFailed(QStringLiteral("RTSP PLAY failed with 401")),
                                  QStringLiteral("The camera refused this user name or password.")),
         true},
        {LiveStreamStatus::failed(QStringLiteral("The camera offers no supported video track.")), true},
        {LiveStreamStatus::failed(QStringLiteral("Authentication failed: RTSP PLAY failed with 401")), true},
        {LiveStreamStatus::failed(QStringLiteral("Authentication token expired")), true},
        {LiveStreamStatus::failed(RtspServerTrust::refusedSentence(QStringLiteral("192.168.1.20"))), true},
        {LiveStreamStatus::failed(CertificateChanges::changedSentence(QStringLiteral("192.168.1.20"))), true},
        // A camera that sends by multicast only refuses every retry alike: it waits for the person.
        {LiveStreamStatus::failed(OrlentisError::networkRequestFailed(461, QStringLiteral("Unsupported transport")),
                                  RtspFailureWords::multicastOnly(QStringLiteral("192.168.1.20:554"))),
         true},
        {LiveStreamStatus::failed(QStringLiteral("Connection refused")), false},
        {LiveStreamStatus::failed(QStringLiteral("Streaming timed out")), false},
        {LiveStreamStatus::failed(OrlentisError::streamingConnectionFailed(QStringLiteral("Connection refused"))), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.message.toStdString());
        PlaybackHarness harness;
        auto viewModel = harness.makeViewModel();
        auto session = harness.startStreaming(*viewModel);
        session->yield(c.status);
        ASSERT_TRUE(test::waitUntil([&] {
            return viewModel->status().kind != LiveStreamStatus::Kind::streaming;
        }));
        if (c.fatal) {
            EXPECT_EQ(viewModel->status(), LiveStreamStatus::failed(c.status.message));
            EXPECT_EQ(viewModel->errorMessage(), c.status.message);
            EXPECT_FALSE(viewModel->isRecoveryPending());
            EXPECT_FALSE(viewModel->currentIssue().has_value());
        } else {
            EXPECT_EQ(viewModel->status().kind, LiveStreamStatus::Kind::connecting);
            EXPECT_TRUE(viewModel->isRecoveryPending());
            EXPECT_FALSE(viewModel->errorMessage().has_value());
        }
        EXPECT_TRUE(test::waitUntil([&] { return session->stops == 1; }));
    }
}

TEST(LivePlaybackViewModelTests, StartupFailuresAreFatalOnlyForErrorsThatRetryingCannotFix)
{
    struct Case {
        OrlentisError error;
        bool fatal;
    };
    const Case cases[] = {
        {OrlentisError::authenticationFailed(QStringLiteral("RTSP DESCRIBE failed with 401")), true},
        {OrlentisError::authenticationTokenExpired(), true},
        {OrlentisError::invalidConfiguration(QStringLiteral("Invalid RTSP URL")), true},
        {OrlentisError::unsupportedPlatform(QStringLiteral("Rhombus cameras cannot be played in this version.")), true},
        {OrlentisError::streamingUnsupportedCodec(QStringLiteral("MJPEG")), true},
        {OrlentisError::streamingTimeout(), false},
        {OrlentisError::networkUnreachable(), false},
        {OrlentisError::streamingConnectionFailed(QStringLiteral("refused")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.errorDescription().toStdString());
        PlaybackHarness harness;
        harness.startupFailures.push_back(c.error);
        auto viewModel = harness.makeViewModel();
        viewModel->start();
        ASSERT_TRUE(test::waitUntil([&] { return harness.startupFailures.empty(); }));
        ASSERT_TRUE(test::waitUntil([&] { return viewModel->errorMessage() || viewModel->isRecoveryPending(); }));
        EXPECT_EQ(viewModel->errorMessage().has_value(), c.fatal);
        EXPECT_EQ(viewModel->isRecoveryPending(), !c.fatal);
        if (!c.fatal) {
            EXPECT_EQ(viewModel->currentIssue()->message, c.error.errorDescription());
            EXPECT_EQ(viewModel->currentIssue()->detail, QStringLiteral("Starting the streaming session failed."));
        }
    }
}

// An attached camera whose saved format is gone says so in a person's words, which name no error
// case; it stays stopped for good all the same, without a retry: only the person can choose another.
TEST(LivePlaybackViewModelTests, AnAttachedCameraWhoseSavedFormatIsGoneStopsForGoodInThePersonsWords)
{
    PlaybackHarness harness;
    auto device = std::make_shared<SyntheticCaptureDevice>(QStringLiteral("cam"), QStringLiteral("Cam"),
                                                           SyntheticCaptureDevice::defaultFormats());
    AttachedCameraReference reference;
    reference.hostDeviceID = QStringLiteral("HOST");
    reference.hostDeviceName = QStringLiteral("Studio PC");
    reference.captureDeviceID = device->uniqueID();
    reference.cameraName = QStringLiteral("Desk Cam");
    reference.format = AttachedCameraFormat{1920, 1080, 30}; // no format the camera offers
    int made = 0;
    auto dependencies = harness.dependencies();
    dependencies.makeSession = [&](CameraRecord, QList<UniFiProtectSystemRecord>) -> QCoro::Task<LiveSessionFactory::SessionResult> {
        ++made;
        auto backend = std::make_shared<SyntheticCaptureBackend>(std::vector<std::shared_ptr<AttachedCaptureDevice>>{device}, nullptr);
        co_return LiveSessionFactory::MadeSession{std::make_shared<AttachedCameraSession>(reference, backend)};
    };
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Desk Cam");
    camera.kind = CameraConnectionKind::attached;
    LivePlaybackViewModel viewModel(camera, 0, dependencies);
    viewModel.start();
    ASSERT_TRUE(test::waitUntil([&] { return viewModel.errorMessage().has_value() || viewModel.isRecoveryPending(); }, 10000));
    EXPECT_EQ(viewModel.errorMessage(),
              QStringLiteral("The saved video format is unavailable. Select a format in Edit Camera on this device."));
    EXPECT_FALSE(viewModel.isRecoveryPending());
    EXPECT_FALSE(viewModel.currentIssue().has_value());
    EXPECT_EQ(viewModel.status().kind, LiveStreamStatus::Kind::failed);
    EXPECT_EQ(made, 1);
}

// A failure said in a person's words keeps its protocol text as the detail: a refused login is
// final by its detail, a camera that does not answer is retried and says so.
TEST(LivePlaybackViewModelTests, WordedFailuresKeepTheirProtocolTextAsTheDetail)
{
    const QString refused =
        QStringLiteral("The camera refused this user name or password. Correct them in the camera's settings, then try again.");
    const QString refusedDetail = QStringLiteral("Authentication failed: RTSP DESCRIBE failed with 401");
    const QString silent = QStringLiteral("The camera at 192.168.1.20:554 is not answering.");
    const QString silentDetail = QStringLiteral("Streaming connection failed: Connection refused");
    for (const bool login : {true, false}) {
        SCOPED_TRACE(login ? "refused login" : "not answering");
        PlaybackHarness harness;
        auto viewModel = harness.makeViewModel();
        auto session = harness.startStreaming(*viewModel);
        session->yield(login ? LiveStreamStatus::failed(refused, refusedDetail) : LiveStreamStatus::failed(silent, silentDetail));
        ASSERT_TRUE(test::waitUntil([&] { return viewModel->errorMessage() || viewModel->isRecoveryPending(); }));
        if (login) {
            EXPECT_EQ(viewModel->errorMessage(), refused);
            EXPECT_EQ(viewModel->errorDetail(), refusedDetail);
            EXPECT_FALSE(viewModel->isRecoveryPending()) << "wrong credentials are not tried again";
        } else {
            ASSERT_TRUE(viewModel->currentIssue().has_value());
            EXPECT_EQ(viewModel->currentIssue()->message, silent + QStringLiteral(" Orlentis keeps trying."));
            EXPECT_EQ(viewModel->currentIssue()->detail, silentDetail);
            EXPECT_FALSE(viewModel->errorMessage().has_value());
            EXPECT_FALSE(viewModel->errorDetail().has_value());
        }
    }
}

// A stream path the camera does not serve is retried at the slow end of the backoff from the first
// failure on; a camera that does not answer keeps the usual pace, and so does a Protect console's
// 404 (an alias it renamed, read again at once).
TEST(LivePlaybackViewModelTests, AMissingStreamPathIsRetriedSlowly)
{
    const QString missing = QStringLiteral(
        "The camera at 192.168.1.20:554 has no stream at this address. Check the stream path in the camera's settings.");
    const QString missingDetail = QStringLiteral("Network request failed (404): Not Found");
    struct Case {
        const char* what;
        CameraConnectionKind kind;
        QString message;
        std::chrono::seconds first;
        std::chrono::seconds second;
    };
    const Case cases[] = {
        {"missing path", CameraConnectionKind::rtsp, missing, 16s, 32s},
        {"missing path of an ONVIF camera", CameraConnectionKind::onvif, missing, 16s, 32s},
        {"not answering", CameraConnectionKind::rtsp, QStringLiteral("The camera at 192.168.1.20:554 is not answering."), 1s, 2s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackHarness harness;
        auto viewModel = harness.makeViewModel(c.kind);
        viewModel->start();
        for (const auto expected : {c.first, c.second}) {
            ASSERT_TRUE(test::waitUntil([&] { return !harness.sessions.empty() && harness.sessions.back()->starts > 0; }));
            harness.sessions.back()->yield(LiveStreamStatus::failed(c.message, missingDetail));
            ASSERT_TRUE(test::waitUntil([&] { return viewModel->isRecoveryPending(); }));
            EXPECT_EQ(harness.schedule.pendingDelay(), std::chrono::nanoseconds(expected));
            ASSERT_TRUE(viewModel->currentIssue().has_value());
            EXPECT_EQ(viewModel->currentIssue()->message, c.message + QStringLiteral(" Orlentis keeps trying."));
            EXPECT_EQ(viewModel->currentIssue()->detail, missingDetail);
            const auto made = harness.sessions.size();
            harness.schedule.fire();
            ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == made + 1; }));
        }
    }

    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel(CameraConnectionKind::uniFiProtect);
    auto session = harness.startStreaming(*viewModel);
    session->yield(LiveStreamStatus::failed(missing, missingDetail));
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->isRecoveryPending(); }));
    EXPECT_LT(*harness.schedule.pendingDelay(), std::chrono::nanoseconds(16s)) << "a renamed Protect alias waits long";
}

// A 404 for a stream that played earlier in this run is its source away for a moment (a feed
// restarting behind the camera's server): tried again every few seconds for a minute, then as a
// missing path.
TEST(LivePlaybackViewModelTests, AStreamThatPlayedAndIsAwayIsRetriedSoonForAMinute)
{
    const QString away = RtspFailureWords::streamAway(QStringLiteral("192.168.1.20:554"));
    const QString detail = QStringLiteral("Network request failed (404): Not Found");
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel(CameraConnectionKind::rtsp);
    harness.startStreaming(*viewModel);
    std::chrono::nanoseconds failing{};
    QList<std::chrono::seconds> quick;
    std::optional<std::chrono::nanoseconds> afterTheMinute;
    while (!afterTheMinute) {
        harness.sessions.back()->yield(LiveStreamStatus::failed(away, detail));
        ASSERT_TRUE(test::waitUntil([&] { return viewModel->isRecoveryPending(); }));
        ASSERT_TRUE(viewModel->currentIssue().has_value());
        EXPECT_EQ(viewModel->currentIssue()->message, away + QStringLiteral(" Orlentis keeps trying."));
        const auto delay = *harness.schedule.pendingDelay();
        if (failing >= 60s)
            afterTheMinute = delay;
        else
            quick.append(std::chrono::duration_cast<std::chrono::seconds>(delay));
        harness.clock->advance(delay);
        failing += delay;
        const auto made = harness.sessions.size();
        harness.schedule.fire();
        ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == made + 1 && harness.sessions.back()->starts > 0; }));
        ASSERT_LT(quick.size(), 30);
    }
    ASSERT_GE(quick.size(), 4);
    EXPECT_EQ(quick.mid(0, 4), (QList<std::chrono::seconds>{1s, 2s, 4s, 4s}));
    for (const auto delay : quick)
        EXPECT_LE(delay, 4s);
    EXPECT_EQ(*afterTheMinute, std::chrono::nanoseconds(16s)) << "after a minute it waits as a missing path does";
}

TEST(LivePlaybackViewModelTests, LateEventsOfAnEndedGenerationChangeNothing)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    auto session = harness.startStreaming(*viewModel);
    session->yield(LiveStreamStatus::failed(QStringLiteral("Unsupported codec: MJPEG")));
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->errorMessage().has_value(); }));
    // The stopped session reports stopped; a stray source even says streaming again.
    ASSERT_TRUE(test::waitUntil([&] { return session->stops == 1; }));
    session->yield(LiveStreamStatus::streaming());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(viewModel->status(), LiveStreamStatus::failed(QStringLiteral("Unsupported codec: MJPEG")));
    EXPECT_EQ(viewModel->errorMessage(), QStringLiteral("Unsupported codec: MJPEG"));

    // A first-frame report of the old session is dropped too.
    ASSERT_NE(session->videoSink, nullptr);
    session->videoSink->receive(keyFrame());
    QCoreApplication::processEvents();
    EXPECT_FALSE(viewModel->hasReceivedVideoFrame());
}

TEST(LivePlaybackViewModelTests, SessionMadeAfterStopIsStoppedAndNeverStarted)
{
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released);
        PlaybackHarness harness;
        harness.sessionGate = std::make_shared<test::ManualGate<bool>>();
        auto viewModel = harness.makeViewModel();
        viewModel->start();
        viewModel->start();
        if (released) {
            viewModel.reset();
        } else {
            auto stopped = viewModel->stop(false, QStringLiteral("window closed"));
            EXPECT_EQ(viewModel->status(), LiveStreamStatus::stopped());
            EXPECT_EQ(harness.capture->endReasons.back(), QStringLiteral("The camera stream stopped."));
        }
        harness.sessionGate->open(true);
        ASSERT_EQ(harness.sessions.size(), 1u);
        EXPECT_TRUE(test::waitUntil([&] { return harness.sessions[0]->stops == 1; }));
        EXPECT_EQ(harness.sessions[0]->starts, 0);
    }
}

TEST(LivePlaybackViewModelTests, AudioStallRebuildsAudioOutputOnlyAndKeepsTheVideoSession)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    viewModel->setAudioPlaybackEnabled(true);
    auto session = harness.startStreaming(*viewModel);
    session->yield(aacFrame());
    ASSERT_TRUE(test::waitUntil([&] { return harness.sinks.size() == 1 && harness.sinks[0]->enqueued == 1; }));

    harness.clock->advance(10s);
    session->videoSink->receive(keyFrame());
    viewModel->checkPlaybackHealth();

    ASSERT_TRUE(viewModel->currentIssue().has_value());
    EXPECT_EQ(viewModel->currentIssue()->kind, LivePlaybackIssueKind::audio);
    EXPECT_EQ(viewModel->currentIssue()->message, QStringLiteral("No audio frames have arrived recently."));
    EXPECT_FALSE(viewModel->isRecoveryPending());
    EXPECT_EQ(viewModel->status().kind, LiveStreamStatus::Kind::streaming);
    EXPECT_EQ(session->stops, 0);
    ASSERT_EQ(harness.sinks.size(), 2u);
    EXPECT_EQ(harness.sinks[0]->stopReasons, std::vector<QString>{QStringLiteral("audio stalled")});

    // The next ticks of the same stall rebuild nothing more; audio coming back resolves it.
    viewModel->checkPlaybackHealth();
    EXPECT_EQ(harness.sinks.size(), 2u);
    session->yield(aacFrame());
    ASSERT_TRUE(test::waitUntil([&] { return harness.sinks[1]->enqueued == 1; }));
    viewModel->checkPlaybackHealth();
    EXPECT_FALSE(viewModel->currentIssue().has_value());
}

// Switching audio off ends its problem: no audio warning is left saying it recovers.
TEST(LivePlaybackViewModelTests, SwitchingAudioOffClearsTheAudioIssue)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    viewModel->setAudioPlaybackEnabled(true);
    auto session = harness.startStreaming(*viewModel);
    session->yield(aacFrame());
    ASSERT_TRUE(test::waitUntil([&] { return harness.sinks.size() == 1 && harness.sinks[0]->enqueued == 1; }));
    harness.clock->advance(10s);
    session->videoSink->receive(keyFrame());
    viewModel->checkPlaybackHealth();
    ASSERT_TRUE(viewModel->currentIssue().has_value());
    ASSERT_EQ(viewModel->currentIssue()->kind, LivePlaybackIssueKind::audio);

    viewModel->setAudioPlaybackEnabled(false);
    EXPECT_FALSE(viewModel->currentIssue().has_value());
    harness.clock->advance(10s);
    session->videoSink->receive(keyFrame());
    viewModel->checkPlaybackHealth();
    EXPECT_FALSE(viewModel->currentIssue().has_value()) << "silence with audio off is no issue";
    EXPECT_EQ(session->stops, 0);
}

TEST(LivePlaybackViewModelTests, SilentStreamWithHiddenVideoReconnectsAfterTheAudioRebuild)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    viewModel->setAudioPlaybackEnabled(true);
    auto session = harness.startStreaming(*viewModel);
    session->yield(aacFrame());
    ASSERT_TRUE(test::waitUntil([&] { return harness.sinks.size() == 1 && harness.sinks[0]->enqueued == 1; }));
    viewModel->setVideoPresentationActive(false, QStringLiteral("background audio"));

    // The first stall period only rebuilds audio output.
    harness.clock->advance(10s);
    viewModel->checkPlaybackHealth();
    EXPECT_FALSE(viewModel->isRecoveryPending());
    EXPECT_EQ(session->stops, 0);

    // A whole further period of silence with video hidden: the stream is gone, reconnect.
    harness.clock->advance(9s);
    viewModel->checkPlaybackHealth();
    EXPECT_FALSE(viewModel->isRecoveryPending());
    harness.clock->advance(1s);
    viewModel->checkPlaybackHealth();
    EXPECT_TRUE(viewModel->isRecoveryPending());
}

TEST(LivePlaybackViewModelTests, AudioIssuesNeverInterruptVideo)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    auto session = harness.startStreaming(*viewModel);
    session->yield(LiveAudioError{QStringLiteral("The audio decoder failed.")});
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->currentIssue().has_value(); }));
    EXPECT_EQ(viewModel->currentIssue()->kind, LivePlaybackIssueKind::audio);
    EXPECT_EQ(viewModel->currentIssue()->detail,
              QStringLiteral("The audio stream reported an error. Video streaming remains active."));
    EXPECT_FALSE(viewModel->isRecoveryPending());
    EXPECT_EQ(session->stops, 0);
}

TEST(LivePlaybackViewModelTests, EndOfStreamSchedulesRecoveryUnlessStoppingOrFailed)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    viewModel->start();
    ASSERT_TRUE(test::waitUntil([&] { return !harness.sessions.empty(); }));
    harness.sessions[0]->finish();
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->isRecoveryPending(); }));
    EXPECT_EQ(viewModel->currentIssue()->message, QStringLiteral("Streaming ended before video started."));
    EXPECT_EQ(viewModel->currentIssue()->detail, QStringLiteral("The camera event stream closed unexpectedly."));

    harness.schedule.fire();
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 2; }));
    harness.sessions[1]->yield(LiveStreamStatus::streaming());
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->status().kind == LiveStreamStatus::Kind::streaming; }));
    QCoro::waitFor(viewModel->stop(true, QStringLiteral("window closed")));
    EXPECT_EQ(harness.sessions[1]->cancels, std::vector<QString>{QStringLiteral("window closed")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(viewModel->isRecoveryPending());
    EXPECT_EQ(viewModel->status(), LiveStreamStatus::stopped());
}

TEST(LivePlaybackViewModelTests, ReleasingTheViewModelEndsTheRecordingAndTheSession)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    auto session = harness.startStreaming(*viewModel);
    viewModel.reset();
    EXPECT_EQ(harness.capture->endReasons, std::vector<QString>{QStringLiteral("The camera stream stopped.")});
    EXPECT_EQ(harness.capture->stopAndWaits, 1);
    EXPECT_EQ(session->cancels, std::vector<QString>{QStringLiteral("playback view model deinit")});
    EXPECT_TRUE(test::waitUntil([&] { return session->stops == 1; }));
}

TEST(LivePlaybackViewModelTests, AfterTerminationNothingBeginsAgain)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    harness.startStreaming(*viewModel);
    QCoro::waitFor(viewModel->stopForTermination());
    viewModel->retry();
    viewModel->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.sessions.size(), 1u);
    EXPECT_EQ(viewModel->status(), LiveStreamStatus::stopped());
}

TEST(LivePlaybackViewModelTests, InitialAspectRatioAndStoredVolumeAreSanitized)
{
    struct Case {
        double ratio;
        double expected;
    };
    const Case cases[] = {{0, 16.0 / 9.0}, {-2, 16.0 / 9.0}, {std::numeric_limits<double>::infinity(), 16.0 / 9.0},
                          {std::nan(""), 16.0 / 9.0}, {1.25, 1.25}};
    for (const auto& c : cases) {
        PlaybackHarness harness;
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        LivePlaybackViewModel viewModel(camera, c.ratio, harness.dependencies());
        EXPECT_DOUBLE_EQ(viewModel.videoAspectRatio(), c.expected);
    }
}

TEST(LivePlaybackViewModelTests, AudioFramesWithoutAFormatEventConfigureTheOutputAndFormatChangesReconfigureIt)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    viewModel->setAudioPlaybackEnabled(true);
    auto session = harness.startStreaming(*viewModel);
    session->yield(aacFrame());
    session->yield(aacFrame());
    ASSERT_TRUE(test::waitUntil([&] { return harness.sinks.size() == 1 && harness.sinks[0]->enqueued == 2; }));
    EXPECT_EQ(harness.sinks[0]->configures, 1);

    auto changed = aacFrame();
    changed.format.sampleRate = 16000;
    session->yield(changed);
    ASSERT_TRUE(test::waitUntil([&] { return harness.sinks.size() == 2 && harness.sinks[1]->enqueued == 1; }));
    EXPECT_EQ(harness.sinks[0]->stopReasons, std::vector<QString>{QStringLiteral("audio format changed")});

    // An unplayable codec becomes an audio issue; video goes on.
    auto g726 = aacFormat();
    g726.codec = LiveAudioCodec::g726(32);
    session->yield(g726);
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->currentIssue().has_value(); }));
    EXPECT_EQ(viewModel->currentIssue()->kind, LivePlaybackIssueKind::audio);
    EXPECT_EQ(viewModel->currentIssue()->message, QStringLiteral("Unsupported codec: Audio codec G.726-32 is not playable"));
    EXPECT_EQ(viewModel->currentIssue()->detail, QStringLiteral("Local audio playback failed. Video streaming remains active."));
    EXPECT_EQ(viewModel->status().kind, LiveStreamStatus::Kind::streaming);
    EXPECT_EQ(session->stops, 0);
}

TEST(LivePlaybackViewModelTests, FirstPictureResolvesAConnectionIssueButNotADecoderIssue)
{
    struct Case {
        LivePlaybackIssueKind kind;
        bool resolved;
    };
    for (const auto& c : {Case{LivePlaybackIssueKind::network, true}, Case{LivePlaybackIssueKind::decoder, false}}) {
        PlaybackHarness harness;
        auto viewModel = harness.makeViewModel();
        viewModel->start();
        ASSERT_TRUE(test::waitUntil([&] { return !harness.sessions.empty(); }));
        auto session = harness.sessions[0];
        if (c.kind == LivePlaybackIssueKind::decoder) {
            viewModel->handleDisplayEvent({LiveVideoDisplayEvent::Kind::videoDecodeFailed, QStringLiteral("Bad picture.")});
        } else {
            session->yield(LiveStreamStatus::failed(QStringLiteral("Connection closed")));
            ASSERT_TRUE(test::waitUntil([&] { return viewModel->isRecoveryPending(); }));
            harness.schedule.fire();
            ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 2; }));
            session = harness.sessions[1];
        }
        ASSERT_TRUE(viewModel->currentIssue().has_value());
        ASSERT_TRUE(test::waitUntil([&] { return session->videoSink != nullptr; }));
        session->videoSink->receive(keyFrame());
        session->videoSink->receive(keyFrame());
        ASSERT_TRUE(test::waitUntil([&] { return viewModel->hasReceivedVideoFrame(); }));
        EXPECT_EQ(viewModel->currentIssue().has_value(), !c.resolved);
    }
}

namespace {

class KeyFrameCountingClient final : public OnvifDeviceClient {
public:
    explicit KeyFrameCountingClient(int& requests) : m_requests(requests) {}
    QCoro::Task<OnvifStreamRegistry::Result> resolveStream(std::optional<QString>) override
    {
        co_return OnvifResolvedStream{QStringLiteral("rtsp://10.0.0.5/live"), QStringLiteral("p"),
                                      QStringLiteral("http://10.0.0.5/onvif/media")};
    }
    QCoro::Task<std::expected<void, OrlentisError>> setSynchronizationPoint(QString, QString) override
    {
        ++m_requests;
        co_return std::expected<void, OrlentisError>{};
    }

private:
    int& m_requests;
};

} // namespace

TEST(LivePlaybackViewModelTests, StreamingAsksAnOnvifCameraForAKeyFrame)
{
    for (const auto kind : {CameraConnectionKind::onvif, CameraConnectionKind::rtsp}) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        int requests = 0;
        OnvifStreamRegistry registry(nullptr, 3s, [&](const QUrl&, const QString&, const QString&) {
            return std::make_shared<KeyFrameCountingClient>(requests);
        });
        PlaybackHarness harness;
        auto dependencies = harness.dependencies();
        dependencies.onvifStreams = &registry;
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.kind = kind;
        camera.endpoint = QStringLiteral("10.0.0.5");
        ASSERT_TRUE(QCoro::waitFor(registry.stream(camera)).has_value());
        LivePlaybackViewModel viewModel(camera, 1, dependencies);
        harness.startStreaming(viewModel);
        EXPECT_EQ(requests, kind == CameraConnectionKind::onvif ? 1 : 0);
    }
}

TEST(LivePlaybackViewModelTests, ConnectionChangesRestartOnlyWhenTheStreamChanges)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    auto first = harness.startStreaming(*viewModel);

    auto other = viewModel->camera();
    other.id = QUuid::createUuid();
    other.endpoint = QStringLiteral("rtsp://10.0.0.99/live");
    viewModel->replaceConnection(other);
    auto renamed = viewModel->camera();
    renamed.name = QStringLiteral("Front door");
    viewModel->replaceConnection(renamed);
    EXPECT_EQ(viewModel->camera().name, QStringLiteral("Front door"));
    EXPECT_EQ(viewModel->camera().endpoint, QStringLiteral("rtsp://10.0.0.4/live"));
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.sessions.size(), 1u);
    EXPECT_EQ(first->stops, 0);

    auto moved = viewModel->camera();
    moved.endpoint = QStringLiteral("rtsp://10.0.0.5/live");
    viewModel->replaceConnection(moved);
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 2; }));
    EXPECT_TRUE(test::waitUntil([&] { return first->stops == 1; }));
    EXPECT_EQ(viewModel->status().kind, LiveStreamStatus::Kind::connecting);
}

TEST(LivePlaybackViewModelTests, RetryRestartsAfterAFatalErrorWithAFreshAttemptCount)
{
    PlaybackHarness harness;
    auto viewModel = harness.makeViewModel();
    auto session = harness.startStreaming(*viewModel);
    session->yield(LiveStreamStatus::failed(OrlentisError::invalidConfiguration(QStringLiteral("bad path"))));
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->errorMessage().has_value(); }));
    // A stop keeps the error visible.
    QCoro::waitFor(viewModel->stop(false, QStringLiteral("hidden")));
    EXPECT_TRUE(viewModel->errorMessage().has_value());

    viewModel->retry();
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 2; }));
    EXPECT_FALSE(viewModel->errorMessage().has_value());
    EXPECT_EQ(viewModel->recoveryAttempt(), 0);
    EXPECT_EQ(viewModel->status().kind, LiveStreamStatus::Kind::connecting);
}

TEST(LivePlaybackViewModelTests, OnlySessionsFromTheSecondRecoveryOnResolveAnOnvifAddressAfresh)
{
    struct Case {
        CameraConnectionKind kind;
        int clientsAfterSecondRecovery;
    };
    for (const Case c : {Case{CameraConnectionKind::onvif, 2}, Case{CameraConnectionKind::rtsp, 1}}) {
        SCOPED_TRACE(rawValue(c.kind).toStdString());
        int clients = 0;
        int keyFrameRequests = 0;
        OnvifStreamRegistry registry(nullptr, 3s, [&](const QUrl&, const QString&, const QString&) {
            ++clients;
            return std::make_shared<KeyFrameCountingClient>(keyFrameRequests);
        });
        PlaybackHarness harness;
        auto dependencies = harness.dependencies();
        dependencies.onvifStreams = &registry;
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.kind = c.kind;
        camera.endpoint = QStringLiteral("10.0.0.5");
        ASSERT_TRUE(QCoro::waitFor(registry.stream(camera)).has_value());
        LivePlaybackViewModel viewModel(camera, 1, dependencies);
        harness.startStreaming(viewModel);

        const auto recover = [&] {
            const auto before = harness.sessions.size();
            harness.sessions.back()->yield(LiveStreamStatus::failed(QStringLiteral("The camera closed the connection.")));
            ASSERT_TRUE(test::waitUntil([&] { return viewModel.isRecoveryPending(); }));
            harness.schedule.fire();
            ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == before + 1; }));
        };
        // A forgotten address makes the next open resolve it again, through a new client.
        recover();
        ASSERT_TRUE(QCoro::waitFor(registry.stream(camera)).has_value());
        EXPECT_EQ(clients, 1);
        recover();
        ASSERT_TRUE(QCoro::waitFor(registry.stream(camera)).has_value());
        EXPECT_EQ(clients, c.clientsAfterSecondRecovery);
    }
}

namespace {

const QUuid kConsoleID(QStringLiteral("{3c9e1d2b-5a4f-4e60-8b7c-9d0e1f2a3b4c}"));

// A camera of a console, played with the harness and a registry of its own.
struct ProtectPlayback {
    PlaybackHarness harness;
    UniFiProtectSessionRegistry registry{UniFiProtectClient::Options{}};
    UniFiProtectSystemRecord system;
    std::unique_ptr<LivePlaybackViewModel> viewModel;

    ProtectPlayback()
    {
        system.id = kConsoleID;
        system.name = QStringLiteral("Console");
        system.host = QStringLiteral("127.0.0.1");
        system.port = 1; // never reached: sessions come from the harness
        system.apiKey = QStringLiteral("key");
        auto dependencies = harness.dependencies();
        dependencies.uniFiProtect = &registry;
        dependencies.uniFiSystems = [record = system] { return QList<UniFiProtectSystemRecord>{record}; };
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.name = QStringLiteral("Porch");
        camera.kind = CameraConnectionKind::uniFiProtect;
        UniFiProtectCameraReference reference;
        reference.systemID = kConsoleID;
        reference.cameraID = QStringLiteral("cam1");
        camera.uniFiProtect = reference;
        viewModel = std::make_unique<LivePlaybackViewModel>(camera, 1, dependencies);
    }

    // A read of that console's list that named these cameras.
    void listed(const QUuid& systemID, const QStringList& cameraIDs)
    {
        if (systemID != kConsoleID) {
            Q_EMIT registry.listedCameras()->listed(systemID, cameraIDs);
            return;
        }
        registry.client(system)->reportListed(cameraIDs);
    }
};

} // namespace

// A Protect camera retries every few seconds in its first minute of failing, so that it plays soon
// after its console serves again; a console still failing after that is asked every 10 s while it
// may be restarting, then once a minute.
TEST(LivePlaybackViewModelTests, ProtectRetriesQuicklyForAMinuteThenEveryTenSecondsThenOnceAMinute)
{
    ProtectPlayback playback;
    auto& harness = playback.harness;
    auto& viewModel = *playback.viewModel;
    harness.startStreaming(viewModel);
    harness.sessions.back()->yield(LiveStreamStatus::failed(QStringLiteral("The console closed the connection.")));
    std::vector<std::int64_t> delays;
    std::chrono::nanoseconds elapsed{0};
    while (elapsed < 400s) {
        ASSERT_TRUE(test::waitUntil([&] { return viewModel.isRecoveryPending(); }));
        const auto delay = *harness.schedule.pendingDelay();
        delays.push_back(std::chrono::duration_cast<std::chrono::seconds>(delay).count());
        harness.clock->advance(std::chrono::duration_cast<nimbra::MonotonicClock::Duration>(delay));
        elapsed += delay;
        harness.startupFailures.push_back(OrlentisError::failed(QStringLiteral("127.0.0.1 refused the connection.")));
        harness.schedule.fire();
        ASSERT_TRUE(test::waitUntil([&] { return harness.startupFailures.empty(); }));
    }
    // 1, 2, then 4 s until a minute has passed (at 63 s), then 10 s until five minutes have (at
    // 303 s), then 60 s.
    std::vector<std::int64_t> expected{1, 2};
    expected.insert(expected.end(), 15, 4);
    expected.insert(expected.end(), 24, 10);
    expected.insert(expected.end(), 2, 60);
    EXPECT_EQ(delays, expected);
}

// Past their first minute, the cameras of one console that keep failing retry together, so that
// one read of the console serves them all.
TEST(LivePlaybackViewModelTests, ProtectCamerasOfOneConsoleThatKeepFailingRetryTogether)
{
    ProtectPlayback playback;
    auto& harness = playback.harness;
    auto dependencies = harness.dependencies();
    dependencies.uniFiProtect = &playback.registry;
    dependencies.uniFiSystems = [record = playback.system] { return QList<UniFiProtectSystemRecord>{record}; };
    CameraRecord other = playback.viewModel->camera();
    other.id = QUuid::createUuid();
    other.uniFiProtect->cameraID = QStringLiteral("cam2");
    LivePlaybackViewModel second(other, 1, dependencies);
    std::vector<LivePlaybackViewModel*> cameras{playback.viewModel.get(), &second};
    for (auto* camera : cameras) {
        harness.startStreaming(*camera);
        harness.sessions.back()->yield(LiveStreamStatus::failed(QStringLiteral("The console closed the connection.")));
        ASSERT_TRUE(test::waitUntil([&] { return camera->isRecoveryPending(); }));
    }
    // Both fail for more than a minute.
    for (int round = 0; round < 20; ++round) {
        harness.clock->advance(4s);
        harness.startupFailures.push_back(OrlentisError::failed(QStringLiteral("127.0.0.1 refused the connection.")));
        harness.startupFailures.push_back(OrlentisError::failed(QStringLiteral("127.0.0.1 refused the connection.")));
        harness.schedule.fire();
        ASSERT_TRUE(test::waitUntil([&] { return harness.startupFailures.empty(); }));
        ASSERT_TRUE(test::waitUntil([&] { return harness.schedule.pending().size() == 2; }));
    }
    // The first sets the console's next retry 10 s on; the second, failing 3 s later, joins it.
    harness.clock->advance(11s);
    harness.startupFailures.push_back(OrlentisError::failed(QStringLiteral("127.0.0.1 refused the connection.")));
    auto pending = harness.schedule.pending();
    ASSERT_EQ(pending.size(), 2u);
    *pending[0].cancelled = true;
    *pending[1].cancelled = true;
    pending[0].work();
    ASSERT_TRUE(test::waitUntil([&] { return harness.startupFailures.empty() && harness.schedule.pending().size() == 1; }));
    harness.clock->advance(3s);
    harness.startupFailures.push_back(OrlentisError::failed(QStringLiteral("127.0.0.1 refused the connection.")));
    pending[1].work();
    ASSERT_TRUE(test::waitUntil([&] { return harness.startupFailures.empty() && harness.schedule.pending().size() == 2; }));
    const auto delays = harness.schedule.pending();
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_EQ(delays[0].delay, std::chrono::nanoseconds(10s));
    EXPECT_EQ(delays[1].delay, std::chrono::nanoseconds(7s)) << "the second camera retries on its own";
}

// A camera stopped because its console no longer listed it asks for the console's list now and
// then (nothing else may read it), and plays again once the list names it.
TEST(LivePlaybackViewModelTests, ACameraTheConsoleStoppedListingAsksForTheListUntilItIsNamedAgain)
{
    ProtectPlayback playback;
    auto& harness = playback.harness;
    auto& viewModel = *playback.viewModel;
    harness.startStreaming(viewModel);
    harness.startupFailures.push_back(OrlentisError::invalidConfiguration(UniFiProtectClient::notAdoptedText()));
    harness.sessions.back()->yield(LiveStreamStatus::failed(QStringLiteral("The console closed the connection.")));
    ASSERT_TRUE(test::waitUntil([&] { return viewModel.isRecoveryPending(); }));
    harness.schedule.fire();
    ASSERT_TRUE(test::waitUntil([&] { return viewModel.errorMessage().has_value(); }));

    // The console (never reached here) is asked: its refusal starts the client's cooldown.
    UniFiProtectClient* client = playback.registry.client(playback.system);
    for (int second = 0; second < 40 && !client->nextRequestDate(); ++second) {
        harness.clock->advance(1s);
        harness.healthTicks.fire();
        test::waitUntil([&] { return client->nextRequestDate().has_value(); }, 50);
    }
    EXPECT_TRUE(test::waitUntil([&] { return client->nextRequestDate().has_value(); }, 10000))
        << "the stopped camera never asked for its console's list";
}

// A list read of the console (by another camera's retry, or the library's Refresh) wakes the
// cameras of that console: a pending retry runs at once, and a camera that stopped because the
// list lacked it plays again once the list names it. Other consoles and cameras stay as they are.
TEST(LivePlaybackViewModelTests, AConsoleListingTheCameraRetriesItAtOnceAndRestartsItWhenItWasMissing)
{
    ProtectPlayback playback;
    auto& harness = playback.harness;
    auto& viewModel = *playback.viewModel;
    harness.startStreaming(viewModel);
    harness.sessions.back()->yield(LiveStreamStatus::failed(QStringLiteral("The console closed the connection.")));
    ASSERT_TRUE(test::waitUntil([&] { return viewModel.isRecoveryPending(); }));

    const auto sessions = harness.sessions.size();
    playback.listed(QUuid::createUuid(), {QStringLiteral("cam1")});
    playback.listed(kConsoleID, {QStringLiteral("cam2")});
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(viewModel.isRecoveryPending());
    EXPECT_EQ(harness.sessions.size(), sessions);
    playback.listed(kConsoleID, {QStringLiteral("cam2"), QStringLiteral("cam1")});
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == sessions + 1; }));
    EXPECT_FALSE(viewModel.isRecoveryPending());

    // Failing after that read, the camera has seen it: the news of it (late, or its own) wakes nothing.
    harness.sessions.back()->yield(LiveStreamStatus::failed(QStringLiteral("The console closed the connection.")));
    ASSERT_TRUE(test::waitUntil([&] { return viewModel.isRecoveryPending(); }));
    Q_EMIT playback.registry.listedCameras()->listed(kConsoleID, {QStringLiteral("cam1")});
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(viewModel.isRecoveryPending());
    EXPECT_EQ(harness.sessions.size(), sessions + 1);
    harness.schedule.fire();
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == sessions + 2; }));

    // The console removed the camera: playback stops for good, and a list naming it ends that.
    harness.startupFailures.push_back(OrlentisError::invalidConfiguration(
        UniFiProtectClient::notAdoptedText()));
    harness.sessions.back()->yield(LiveStreamStatus::failed(QStringLiteral("The console closed the connection.")));
    ASSERT_TRUE(test::waitUntil([&] { return viewModel.isRecoveryPending(); }));
    harness.schedule.fire();
    ASSERT_TRUE(test::waitUntil([&] { return viewModel.errorMessage().has_value(); }));
    playback.listed(kConsoleID, {QStringLiteral("cam2")});
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(viewModel.errorMessage().has_value());
    const auto stopped = harness.sessions.size();
    playback.listed(kConsoleID, {QStringLiteral("cam1")});
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == stopped + 1; }));
    EXPECT_FALSE(viewModel.errorMessage().has_value());
    EXPECT_EQ(viewModel.recoveryAttempt(), 0);

    // Other final failures wait for the person: a refused login is not the list's to end.
    harness.sessions.back()->yield(LiveStreamStatus::failed(QStringLiteral("Authentication failed: wrong password")));
    ASSERT_TRUE(test::waitUntil([&] { return viewModel.errorMessage().has_value(); }));
    const auto refused = harness.sessions.size();
    playback.listed(kConsoleID, {QStringLiteral("cam1")});
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(harness.sessions.size(), refused);
    EXPECT_TRUE(viewModel.errorMessage().has_value());
}
