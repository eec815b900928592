#include "CameraEvents/CameraEventMediaCapture.h"
#include "CameraEvents/EventMediaStream.h"

#include "EventCaptureTestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

struct Harness {
    explicit Harness(double startupTimeout = 20)
        : files(test::temporaryHome() + QStringLiteral("/Captures"),
                [](const QString&) { return std::optional<std::int64_t>(std::int64_t(1) << 40); })
        , capture(CameraEventMediaCapture::Options{.makeSession = sessions.maker(),
                                                   .files = &files,
                                                   .startupTimeout = startupTimeout})
    {
    }

    test::ScriptedSessions sessions;
    CaptureFiles files;
    CameraEventMediaCapture capture;
};

bool ended(const std::shared_ptr<test::PendingCapture>& pending)
{
    return test::waitUntil([&] { return pending->outcome.has_value(); }, 30000);
}

const QString kWrongCamera = QString::fromUtf8(CameraEventMediaCapture::kWrongCameraText);
const QString kNotMedia = QString::fromUtf8(CameraEventMediaCapture::kNotMediaText);
const QString kDuration = QString::fromUtf8(CameraEventMediaCapture::kDurationText);

} // namespace

TEST(CameraEventMediaCaptureTests, RefusesWhatItCannotCaptureBeforeOpeningAnything)
{
    Harness harness;
    const CameraRecord camera = test::cameraRecord();
    const CameraRecord other = test::cameraRecord();
    const struct {
        const char* name;
        CameraActionKind kind;
        std::int64_t seconds;
        const CameraRecord& eventCamera;
        QString expected;
    } cases[] = {
        {"snapshot of another camera", CameraActionKind::snapshot, 3, other, kWrongCamera},
        {"request of another camera", CameraActionKind::url, 3, other, kWrongCamera},
        {"bad duration of another camera", CameraActionKind::recording, 0, other, kWrongCamera},
        {"request", CameraActionKind::url, 3, camera, kNotMedia},
        {"announcement", CameraActionKind::speech, 3, camera, kNotMedia},
        {"no seconds", CameraActionKind::recording, 0, camera, kDuration},
        {"negative seconds", CameraActionKind::recording, -5, camera, kDuration},
        {"over a day", CameraActionKind::recording, 86'401, camera, kDuration},
    };
    for (const auto& entry : cases) {
        const auto outcome = QCoro::waitFor(
            harness.capture.execute(test::actionOf(entry.kind, entry.seconds), test::eventFor(entry.eventCamera), camera, {}));
        EXPECT_EQ(test::failureText(outcome), entry.expected) << entry.name;
    }
    EXPECT_TRUE(harness.sessions.sessions.empty());

    std::stop_source stopped;
    stopped.request_stop();
    const auto cancelled = QCoro::waitFor(harness.capture.execute(test::actionOf(CameraActionKind::snapshot),
                                                                  test::eventFor(camera), camera, stopped.get_token()));
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_TRUE(cancelled.error().isCancellation());
}

TEST(CameraEventMediaCaptureTests, DurationsOfOneSecondAndOneDayReachTheCameraWhoseErrorComesBackUnchanged)
{
    Harness harness;
    harness.sessions.failure = OrlentisError::streamingConnectionFailed(QStringLiteral("No route to the camera."));
    const CameraRecord camera = test::cameraRecord();
    for (const std::int64_t seconds : {std::int64_t(1), std::int64_t(86'400)}) {
        const auto outcome = QCoro::waitFor(
            harness.capture.execute(test::actionOf(CameraActionKind::recording, seconds), test::eventFor(camera), camera, {}));
        ASSERT_FALSE(outcome.has_value());
        ASSERT_TRUE(std::holds_alternative<OrlentisError>(outcome.error().error)) << seconds;
        EXPECT_EQ(std::get<OrlentisError>(outcome.error().error).text(), QStringLiteral("No route to the camera."));
    }
    EXPECT_EQ(harness.sessions.sessions.size(), 2u);
    EXPECT_EQ(harness.capture.recordingsInProgress(), 0u);
}

TEST(CameraEventMediaCaptureTests, EightCapturesFillTheQueueJoinsStillCountAndCancelAllLeavesNothingBehind)
{
    Harness harness;
    harness.sessions.held = true; // every open waits
    std::vector<CameraRecord> cameras;
    std::vector<std::shared_ptr<test::PendingCapture>> pending;
    for (int index = 0; index < 7; ++index) {
        cameras.push_back(test::cameraRecord());
        pending.push_back(test::startCapture(harness.capture, test::actionOf(CameraActionKind::recording, 5),
                                             test::eventFor(cameras.back()), cameras.back()));
    }
    const CameraRecord snapshotCamera = test::cameraRecord();
    pending.push_back(test::startCapture(harness.capture, test::actionOf(CameraActionKind::snapshot),
                                         test::eventFor(snapshotCamera), snapshotCamera));
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.sessions.size() == 8; }));
    EXPECT_EQ(harness.capture.recordingsInProgress(), 7u);
    EXPECT_EQ(harness.capture.snapshotsInProgress(), 1u);

    // A new capture is refused, a different audio choice being a new recording; a join is not.
    const auto refusedSnapshot = QCoro::waitFor(harness.capture.execute(test::actionOf(CameraActionKind::snapshot),
                                                                        test::eventFor(cameras[0]), cameras[0], {}));
    EXPECT_EQ(test::failureText(refusedSnapshot), QString::fromUtf8(CameraEventMediaCapture::kQueueFullText));
    auto withAudio = test::actionOf(CameraActionKind::recording, 5);
    withAudio.includeAudio = true;
    const auto refusedKey = QCoro::waitFor(harness.capture.execute(withAudio, test::eventFor(cameras[0]), cameras[0], {}));
    EXPECT_EQ(test::failureText(refusedKey), QString::fromUtf8(CameraEventMediaCapture::kQueueFullText));
    const auto joined = test::startCapture(harness.capture, test::actionOf(CameraActionKind::recording, 9),
                                           test::eventFor(cameras[0]), cameras[0]);
    QCoreApplication::processEvents();
    EXPECT_FALSE(joined->outcome.has_value());
    EXPECT_EQ(harness.sessions.sessions.size(), 8u) << "a join opens no session";

    harness.capture.cancelAll();
    pending.push_back(joined);
    for (const auto& capture : pending) {
        ASSERT_TRUE(ended(capture));
        ASSERT_FALSE(capture->outcome->has_value());
        EXPECT_TRUE(capture->outcome->error().isCancellation()) << capture->outcome->error().message().toStdString();
    }
    EXPECT_EQ(harness.capture.recordingsInProgress(), 0u);
    EXPECT_EQ(harness.capture.snapshotsInProgress(), 0u);

    // Sessions that arrive after the captures ended are stopped and never started.
    harness.sessions.open();
    ASSERT_TRUE(test::waitUntil([&] {
        return std::ranges::all_of(harness.sessions.sessions, [](const auto& session) { return session->stops == 1; });
    }));
    for (const auto& session : harness.sessions.sessions) {
        EXPECT_EQ(session->starts, 0);
        EXPECT_FALSE(session->hasSink());
    }
    EXPECT_TRUE(test::captureFolders(harness.files).isEmpty());
}

TEST(CameraEventMediaCaptureTests, ASessionThatComesTooLateIsReportedAtTheLimitAndStopped)
{
    Harness harness(0.3);
    harness.sessions.held = true;
    const CameraRecord camera = test::cameraRecord();
    const auto outcome = QCoro::waitFor(
        harness.capture.execute(test::actionOf(CameraActionKind::snapshot), test::eventFor(camera), camera, {}));
    EXPECT_EQ(test::failureText(outcome), QString::fromUtf8(CameraEventMediaCapture::kOpenTimeoutText));
    EXPECT_EQ(harness.capture.snapshotsInProgress(), 0u);
    harness.sessions.open();
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.sessions.at(0)->stops == 1; }));
}

TEST(CameraEventMediaCaptureTests, AFailedStreamReportsTheSessionsOwnTextNotThatItStopped)
{
    const QString refused = QStringLiteral("Authentication failed: the camera refused the password.");
    for (const CameraActionKind kind : {CameraActionKind::recording, CameraActionKind::snapshot}) {
        Harness harness;
        const CameraRecord camera = test::cameraRecord();
        const auto pending = test::startCapture(harness.capture, test::actionOf(kind), test::eventFor(camera), camera);
        ASSERT_TRUE(test::waitUntil([&] { return !harness.sessions.sessions.empty() && harness.sessions.sessions[0]->starts == 1; }));
        // The session's contract: a failed status, then the end of its events.
        harness.sessions.sessions[0]->fail(refused);
        ASSERT_TRUE(ended(pending));
        EXPECT_EQ(test::failureText(*pending->outcome), refused) << rawValue(kind).toStdString();
        EXPECT_EQ(harness.sessions.sessions[0]->stops, 1);
        EXPECT_TRUE(test::captureFolders(harness.files).isEmpty());
    }
}

TEST(CameraEventMediaCaptureTests, EventsThatEndUnaskedAreReportedAsAStoppedStream)
{
    Harness harness;
    const CameraRecord camera = test::cameraRecord();
    const auto pending = test::startCapture(harness.capture, test::actionOf(CameraActionKind::recording),
                                            test::eventFor(camera), camera);
    ASSERT_TRUE(test::waitUntil([&] { return !harness.sessions.sessions.empty() && harness.sessions.sessions[0]->starts == 1; }));
    harness.sessions.sessions[0]->end();
    ASSERT_TRUE(ended(pending));
    EXPECT_EQ(test::failureText(*pending->outcome), QString::fromUtf8(EventMediaStream::kStreamStoppedText));
}

TEST(CameraEventMediaCaptureTests, ACameraWithoutVideoTimesOutWaitingForTheFormatAndKeepsNoFile)
{
    Harness harness(0.4);
    const CameraRecord camera = test::cameraRecord();
    const auto pending = test::startCapture(harness.capture, test::actionOf(CameraActionKind::recording),
                                            test::eventFor(camera), camera);
    ASSERT_TRUE(test::waitUntil([&] { return !harness.sessions.sessions.empty(); }));
    // A format that arrives first wins over a failure reported after it; audio alone never counts.
    harness.sessions.sessions[0]->deliver(LiveAudioFormat{});
    ASSERT_TRUE(ended(pending));
    EXPECT_EQ(test::failureText(*pending->outcome), QString::fromUtf8(EventMediaStream::kNoVideoFormatText));
    EXPECT_TRUE(test::captureFolders(harness.files).isEmpty());
}

TEST(CameraEventMediaCaptureTests, ASnapshotWhoseCallerStopsEndsCancelledWithItsSessionStopped)
{
    Harness harness;
    const CameraRecord camera = test::cameraRecord();
    const auto pending = test::startCapture(harness.capture, test::actionOf(CameraActionKind::snapshot),
                                            test::eventFor(camera), camera);
    ASSERT_TRUE(test::waitUntil([&] { return !harness.sessions.sessions.empty() && harness.sessions.sessions[0]->starts == 1; }));
    pending->stop.request_stop();
    ASSERT_TRUE(ended(pending));
    ASSERT_FALSE(pending->outcome->has_value());
    EXPECT_TRUE(pending->outcome->error().isCancellation());
    EXPECT_EQ(harness.sessions.sessions[0]->stops, 1);
    EXPECT_EQ(harness.capture.snapshotsInProgress(), 0u);
    EXPECT_TRUE(test::captureFolders(harness.files).isEmpty());
}

// A run follows its capture to Pictures only when it points at that capture; a run that said the
// file waits then says it is saved, any other message stays.
TEST(CameraEventMediaCaptureTests, ARunFollowsItsCaptureToItsCopyInPictures)
{
    const QUrl capture = QUrl::fromLocalFile(QStringLiteral("/home/p/.local/share/Orlentis/Captures/A1/Porch 1.jpg"));
    const QString copy = QStringLiteral("/home/p/Pictures/Orlentis/Porch 1 2.jpg");
    const QString copyText = QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded);
    const QString waiting = CameraEventMediaCapture::picturesWaitingText();
    const QString saved = CameraEventMediaCapture::savedToPicturesText();
    // The sentences name the folder the captures are in.
    EXPECT_EQ(waiting, QStringLiteral("The capture could not be saved to Pictures/Orlentis. The file waits in Captures, in Settings."));
    EXPECT_EQ(saved, QStringLiteral("Capture saved to Pictures/Orlentis."));
    EXPECT_EQ(CameraEventMediaCapture::picturesRefusedText(), QStringLiteral("The capture could not be saved to Pictures/Orlentis."));
    EXPECT_EQ(CameraEventMediaCapture::stoppedBeforePicturesText(),
              QStringLiteral("Capture stopped before it reached Pictures/Orlentis."));
    const QString other = QStringLiteral("/home/p/.local/share/Orlentis/Captures/B2/Porch 1.jpg");
    struct Case {
        const char* name;
        QStringList outputs;
        QString message;
        std::optional<QStringList> followedOutputs;
        QString followedMessage;
    };
    const Case cases[]{
        {"waiting snapshot", {capture.toString(QUrl::FullyEncoded)}, waiting, QStringList{copyText}, saved},
        {"written as decoded text", {capture.toString()}, waiting, QStringList{copyText}, saved},
        {"kept message stays", {capture.toString(QUrl::FullyEncoded)}, QStringLiteral("Capture saved on this device."),
         QStringList{copyText}, QStringLiteral("Capture saved on this device.")},
        {"among other outputs", {QUrl::fromLocalFile(other).toString(), capture.toString(QUrl::FullyEncoded)}, waiting,
         QStringList{QUrl::fromLocalFile(other).toString(), copyText}, saved},
        {"waiting under the earlier wording", {capture.toString(QUrl::FullyEncoded)},
         QStringLiteral("Pictures could not save the capture. The file waits in Captures, in Settings."),
         QStringList{copyText}, saved},
        {"another capture", {QUrl::fromLocalFile(other).toString()}, waiting, std::nullopt, {}},
        {"no outputs", {}, waiting, std::nullopt, {}},
        {"a web address", {QStringLiteral("https://example.com/Porch 1.jpg")}, waiting, std::nullopt, {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        CameraActionExecution run;
        run.id = QUuid::createUuid();
        run.outputURLs = entry.outputs;
        run.message = entry.message;
        const auto followed = CameraEventMediaCapture::followExport(run, capture, copy);
        ASSERT_EQ(followed.has_value(), entry.followedOutputs.has_value());
        if (!followed)
            continue;
        EXPECT_EQ(followed->outputURLs, *entry.followedOutputs);
        EXPECT_EQ(followed->message, entry.followedMessage);
        EXPECT_EQ(followed->id, run.id);
    }
}
