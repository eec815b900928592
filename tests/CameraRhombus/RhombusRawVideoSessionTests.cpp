#include "CameraRhombus/RhombusRawVideoSession.h"

#include "CameraRhombus/RhombusRawPeer.h"
#include "Support/FakeServiceServer.h"
#include "Support/LogCapture.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;
using orlentis::test::CollectingVideoSink;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;
using orlentis::test::SessionRun;
using orlentis::test::TestCertificate;

namespace {

using TimePoint = nimbra::MonotonicClock::TimePoint;

TimePoint at(double seconds)
{
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds)));
}

struct Fixture {
    QTemporaryDir folder;
    std::optional<TestCertificate> certificate = TestCertificate::make(folder.path());
    FakeServiceServer server{certificate->serverConfiguration};

    RhombusRawVideoSession::Options options(bool trusted = true) const
    {
        RhombusRawVideoSession::Options options;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (trusted)
            tls.setCaCertificates({certificate->certificate});
        options.sslConfiguration = tls;
        return options;
    }
    QUrl url(const QString& path = QStringLiteral("/raw/s3cr3t-part")) const
    {
        QUrl url = server.baseURL();
        url.setPath(path);
        return url;
    }
};

// Where the `index`-th slice of an Annex B stream begins, start code included.
qsizetype sliceOffset(const QByteArray& stream, int index)
{
    int slices = 0;
    for (qsizetype at = stream.indexOf(QByteArrayLiteral("\x00\x00\x01")); at >= 0;
         at = stream.indexOf(QByteArrayLiteral("\x00\x00\x01"), at + 3)) {
        const int type = at + 3 < stream.size() ? (stream[at + 3] & 0x1F) : 0;
        if (type == 1 || type == 5) {
            if (slices == index)
                return at > 0 && stream[at - 1] == 0 ? at - 1 : at;
            ++slices;
        }
    }
    return -1;
}

std::vector<std::int64_t> times(const std::vector<LiveVideoFrame>& frames)
{
    std::vector<std::int64_t> out;
    for (const auto& frame : frames) {
        EXPECT_EQ(frame.presentationTime.timescale, 90000);
        out.push_back(frame.presentationTime.value);
    }
    return out;
}

void expectIncreasing(const std::vector<std::int64_t>& values)
{
    for (std::size_t index = 1; index < values.size(); ++index)
        ASSERT_GT(values[index], values[index - 1]) << "at frame " << index;
}

class CountingCaptureSink final : public LiveMediaCaptureSink {
public:
    void receive(const LiveStreamEvent::Payload&) override { ++payloads; }
    void interrupted(const QString& reason) override
    {
        std::lock_guard lock(mutex);
        interruptions.append(reason);
    }
    std::atomic<int> payloads{0};
    std::mutex mutex;
    QStringList interruptions;
};

} // namespace

TEST(RhombusFrameClock, SpacesDeclaredRatesEvenlyAndFollowsArrivalOnlyForward)
{
    struct Case {
        const char* name;
        std::optional<double> rate;
        std::vector<double> arrivals;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"30 fps on time", 30, {10.0, 10.03, 10.07, 10.1}, {0, 3000, 6000, 9000}},
        {"29.97 fps", 29.97, {0, 0.033, 0.067}, {0, 3003, 6006}},
        {"25 fps", 25, {0, 0.04}, {0, 3600}},
        {"a stall jumps to arrival, then the grid resumes", 30, {0, 0.033, 1.0, 1.033}, {0, 3000, 90000, 93000}},
        {"a burst keeps the grid and never runs backwards", 30,
         std::vector<double>(20, 0.0),
         {0, 3000, 6000, 9000, 12000, 15000, 18000, 21000, 24000, 27000, 30000, 33000, 36000, 39000, 42000, 45000,
          48000, 51000, 54000, 57000}},
        {"no rate: by arrival", std::nullopt, {5.0, 5.5, 6.0}, {0, 45000, 90000}},
        {"rate 0: by arrival", 0, {0, 0.5}, {0, 45000}},
        {"rate above 240: by arrival", 241, {0, 0.25}, {0, 22500}},
        {"arrival times shared by a chunk still increase", std::nullopt, {0, 0.1, 0.1, 0.1}, {0, 9000, 9001, 9002}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RhombusRawVideoSession::FrameClock clock;
        clock.setFrameRate(c.rate);
        std::vector<std::int64_t> got;
        for (double arrival : c.arrivals) {
            const MediaTime time = clock.presentationTime(at(arrival));
            EXPECT_EQ(time.timescale, 90000);
            got.push_back(time.value);
        }
        EXPECT_EQ(got, c.expected);
    }

    // A new format changes only the frame duration: time carries on from the last frame.
    RhombusRawVideoSession::FrameClock clock;
    clock.setFrameRate(30);
    EXPECT_EQ(clock.presentationTime(at(0)).value, 0);
    EXPECT_EQ(clock.presentationTime(at(0.033)).value, 3000);
    clock.setFrameRate(25);
    EXPECT_EQ(clock.presentationTime(at(0.073)).value, 6600);
    EXPECT_EQ(clock.reanchors, 0);
}

TEST(RhombusRawVideoSession, PlaysAPacedStreamOnItsDeclaredGrid)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    ASSERT_FALSE(orlentis::test::rhombusClipPath(QStringLiteral("640x360")).isEmpty());
    orlentis::test::LogCapture log;
    orlentis::test::FfmpegRawStreamPeer peer(f.folder.path(), true);
    ASSERT_TRUE(peer.isListening());

    RhombusRawVideoSession session(peer.url(), f.options());
    auto sink = std::make_shared<CollectingVideoSink>();
    session.setVideoSink(sink);
    const SessionRun run = orlentis::test::runSession(session, [&](const SessionRun&) { return sink->frames().size() >= 15; });
    ASSERT_FALSE(run.guardFired);

    const auto statuses = run.statuses();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], LiveStreamStatus::connecting());
    EXPECT_EQ(statuses[1], LiveStreamStatus::streaming());
    EXPECT_EQ(statuses[2], LiveStreamStatus::stopped());
    ASSERT_FALSE(run.formats().empty());
    const LiveVideoFormat format = run.formats().front();
    EXPECT_EQ(format.codec, LiveVideoCodec::h264);
    EXPECT_EQ(format.dimensions, (LiveVideoDimensions{640, 360}));
    EXPECT_EQ(format.timescale, 90000);
    ASSERT_EQ(format.parameterSets.size(), 2u);
    EXPECT_EQ(format.parameterSets[0][0] & 0x1F, 7);
    EXPECT_EQ(format.parameterSets[1][0] & 0x1F, 8);
    EXPECT_TRUE(run.frames().empty()) << "frames go to the video sink only";

    const auto frames = sink->frames();
    ASSERT_GE(frames.size(), 15u);
    EXPECT_TRUE(frames.front().isKeyFrame);
    const auto got = times(frames);
    for (std::size_t index = 0; index < 15; ++index)
        EXPECT_EQ(got[index], std::int64_t(index) * 3000) << "frame " << index;
    EXPECT_EQ(sink->formats().size(), 1u);

    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.filter(QStringLiteral("s3cr3t")).isEmpty()) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("Rhombus raw session stopped url=") + RhombusRawVideoSession::loggedURL(peer.url())).isEmpty());
    EXPECT_FALSE(lines.filter(QStringLiteral("Rhombus raw stream format width=640 height=360 frameRate=30.00")).isEmpty());
}

TEST(RhombusRawVideoSession, KeepsTimesIncreasingThroughAnUnpacedBurst)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    orlentis::test::FfmpegRawStreamPeer peer(f.folder.path(), false);
    ASSERT_TRUE(peer.isListening());

    RhombusRawVideoSession session(peer.url(), f.options());
    auto sink = std::make_shared<CollectingVideoSink>();
    session.setVideoSink(sink);
    const SessionRun run = orlentis::test::runSession(session, [&](const SessionRun&) { return sink->frames().size() >= 300; });
    ASSERT_FALSE(run.guardFired);
    const auto frames = sink->frames();
    ASSERT_GE(frames.size(), 300u);
    EXPECT_TRUE(frames.front().isKeyFrame);
    const auto got = times(frames);
    EXPECT_EQ(got.front(), 0);
    expectIncreasing(got);
}

TEST(RhombusRawVideoSession, RefusesAnswersOutsideSuccessAndNeverFollowsARedirect)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    FakeServiceServer target(f.certificate->serverConfiguration);
    struct Case {
        int status;
        QString text;
    };
    const Case cases[] = {
        {302, QStringLiteral("The camera refused the raw stream (HTTP 302).")},
        {404, QStringLiteral("The camera no longer serves this raw stream (HTTP 404). Reload the camera's streams from its organization.")},
        {500, QStringLiteral("The camera refused the raw stream (HTTP 500).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        orlentis::test::LogCapture log(QStringLiteral("RhombusStream"));
        QUrl elsewhere = target.baseURL();
        elsewhere.setPath(QStringLiteral("/moved"));
        f.server.enqueue(FakeAnswer{.status = c.status, .headers = {{"Location", elsewhere.toEncoded()}}});
        RhombusRawVideoSession session(f.url(), f.options());
        const SessionRun run = orlentis::test::runSession(session);
        ASSERT_FALSE(run.guardFired);
        const std::vector<LiveStreamStatus> expected{LiveStreamStatus::connecting(), LiveStreamStatus::failed(c.text)};
        EXPECT_EQ(run.statuses(), expected);
        EXPECT_TRUE(run.formats().empty());
        EXPECT_EQ(log.containing(QStringLiteral("Rhombus raw session failed url=")).size(), 1);
        EXPECT_FALSE(log.containing(QStringLiteral("Rhombus raw stream responded status=") + QString::number(c.status)).isEmpty());
    }
    ASSERT_EQ(f.server.requests().size(), 3);
    EXPECT_EQ(f.server.requests().first().method, "GET");
    EXPECT_EQ(f.server.requests().first().target, "/raw/s3cr3t-part");
    EXPECT_EQ(f.server.requests().first().header("accept"), QByteArray("video/h264"));
    EXPECT_TRUE(f.server.requests().first().body.isEmpty());
    EXPECT_TRUE(target.requests().isEmpty());
}

TEST(RhombusRawVideoSession, FailsWhenTheCameraClosesStallsOrSendsNoVideo)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    const QByteArray clip = orlentis::test::rhombusClip(QStringLiteral("640x360"));
    ASSERT_FALSE(clip.isEmpty());

    {
        SCOPED_TRACE("clean close, played whatever the content type");
        f.server.enqueue(FakeAnswer{.status = 200, .headers = {{"Content-Type", "text/plain"}}, .body = clip});
        RhombusRawVideoSession session(f.url(), f.options());
        auto sink = std::make_shared<CollectingVideoSink>();
        session.setVideoSink(sink);
        const SessionRun run = orlentis::test::runSession(session);
        ASSERT_FALSE(run.guardFired);
        const std::vector<LiveStreamStatus> expected{LiveStreamStatus::connecting(), LiveStreamStatus::streaming(),
                                                     LiveStreamStatus::failed(QStringLiteral("The camera closed the raw stream."))};
        EXPECT_EQ(run.statuses(), expected);
        // A unit is complete once the next unit's slice is, so the last two never are.
        EXPECT_EQ(sink->frames().size(), 118u);
    }
    {
        SCOPED_TRACE("stall after some video");
        f.server.enqueue(FakeAnswer{.status = 200, .body = clip.left(sliceOffset(clip, 40)), .keepOpen = true});
        auto options = f.options();
        options.idleTimeout = 1s;
        RhombusRawVideoSession session(f.url(), options);
        auto sink = std::make_shared<CollectingVideoSink>();
        session.setVideoSink(sink);
        const SessionRun run = orlentis::test::runSession(session);
        ASSERT_FALSE(run.guardFired);
        ASSERT_FALSE(run.statuses().empty());
        EXPECT_EQ(run.statuses().back(), LiveStreamStatus::failed(QStringLiteral("The Rhombus stream ended: The request timed out.")));
        EXPECT_EQ(sink->frames().size(), 38u);
    }
    {
        SCOPED_TRACE("an endless body that is no video");
        f.server.enqueue(FakeAnswer{.status = 200, .body = QByteArray(256 * 1024, '\xAB'), .keepOpen = true});
        auto options = f.options();
        options.firstFrameTimeout = 1s;
        RhombusRawVideoSession session(f.url(), options);
        const SessionRun run = orlentis::test::runSession(session);
        ASSERT_FALSE(run.guardFired);
        const std::vector<LiveStreamStatus> expected{
            LiveStreamStatus::connecting(),
            LiveStreamStatus::failed(QStringLiteral(
                "The camera sent no video within 1 seconds. Check that its raw stream is enabled in the Rhombus Console."))};
        EXPECT_EQ(run.statuses(), expected);
        EXPECT_TRUE(run.formats().empty());
    }
}

TEST(RhombusRawVideoSession, StartsAtTheFirstKeyFrameAndAnnouncesEachNewFormat)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    const QByteArray wide = orlentis::test::rhombusClip(QStringLiteral("640x360"));
    const QByteArray small = orlentis::test::rhombusClip(QStringLiteral("320x180"), 60);
    ASSERT_FALSE(wide.isEmpty());
    ASSERT_FALSE(small.isEmpty());

    // P-frames first: nothing plays until the key frame of the second group, whose unit also
    // brings the first SPS and PPS. Then a smaller stream follows on the same connection.
    f.server.enqueue(FakeAnswer{.status = 200, .body = wide.mid(sliceOffset(wide, 5)) + small});
    RhombusRawVideoSession session(f.url(), f.options());
    auto sink = std::make_shared<CollectingVideoSink>();
    session.setVideoSink(sink);
    const SessionRun run = orlentis::test::runSession(session);
    ASSERT_FALSE(run.guardFired);

    ASSERT_EQ(run.events.size(), 5u);
    EXPECT_EQ(std::get<LiveStreamStatus>(run.events[0].payload), LiveStreamStatus::connecting());
    EXPECT_EQ(std::get<LiveVideoFormat>(run.events[1].payload).dimensions, (LiveVideoDimensions{640, 360}));
    EXPECT_EQ(std::get<LiveStreamStatus>(run.events[2].payload), LiveStreamStatus::streaming());
    EXPECT_EQ(std::get<LiveVideoFormat>(run.events[3].payload).dimensions, (LiveVideoDimensions{320, 180}));
    EXPECT_EQ(std::get<LiveStreamStatus>(run.events[4].payload).kind, LiveStreamStatus::Kind::failed);

    const auto frames = sink->frames();
    ASSERT_EQ(frames.size(), 90u + 58u);
    EXPECT_TRUE(frames.front().isKeyFrame);
    EXPECT_TRUE(frames[90].isKeyFrame);
    const auto got = times(frames);
    EXPECT_EQ(got.front(), 0);
    expectIncreasing(got);
    EXPECT_EQ(sink->formats().size(), 2u);
}

TEST(RhombusRawVideoSession, RefusesACameraItCannotVerify)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    RhombusRawVideoSession session(f.url(), f.options(false));
    const SessionRun run = orlentis::test::runSession(session);
    ASSERT_FALSE(run.guardFired);
    const std::vector<LiveStreamStatus> expected{
        LiveStreamStatus::connecting(),
        LiveStreamStatus::failed(QStringLiteral(
            "The Rhombus stream ended: An SSL error has occurred and a secure connection to the server cannot be made."))};
    EXPECT_EQ(run.statuses(), expected);
    EXPECT_TRUE(f.server.requests().isEmpty());
}

TEST(RhombusRawVideoSession, StopsOnceAndOnlyAsTheConsumerAsks)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    {
        SCOPED_TRACE("stopped before it started");
        orlentis::test::LogCapture log(QStringLiteral("RhombusStream"));
        RhombusRawVideoSession session(f.url(), f.options());
        QCoro::waitFor(session.stop());
        QCoro::waitFor(session.stop());
        QCoro::waitFor(session.start());
        const SessionRun run = orlentis::test::runSession(session, {}, 40s, false);
        EXPECT_EQ(run.statuses(), std::vector<LiveStreamStatus>{LiveStreamStatus::stopped()});
        EXPECT_EQ(log.containing(QStringLiteral(" bytes=0 frames=0")).size(), 1);
        QCoro::waitFor(QCoro::sleepFor(300ms));
        EXPECT_TRUE(f.server.requests().isEmpty());
    }
    {
        SCOPED_TRACE("cancelled while streaming");
        const QByteArray clip = orlentis::test::rhombusClip(QStringLiteral("640x360"));
        f.server.enqueue(FakeAnswer{.status = 200, .body = clip, .keepOpen = true});
        RhombusRawVideoSession session(f.url(), f.options());
        auto capture = std::make_shared<CountingCaptureSink>();
        session.setCaptureSink(capture);
        const SessionRun run = orlentis::test::runSession(session, [](const SessionRun& soFar) {
            return !soFar.statuses().empty() && soFar.statuses().back() == LiveStreamStatus::streaming();
        });
        ASSERT_FALSE(run.guardFired);
        const std::vector<LiveStreamStatus> expected{LiveStreamStatus::connecting(), LiveStreamStatus::streaming(),
                                                     LiveStreamStatus::stopped()};
        EXPECT_EQ(run.statuses(), expected);
        EXPECT_GE(capture->payloads.load(), 4);
        std::lock_guard lock(capture->mutex);
        EXPECT_TRUE(capture->interruptions.isEmpty());
    }
    {
        SCOPED_TRACE("a failure interrupts the capture");
        f.server.enqueue(FakeAnswer{.status = 404});
        RhombusRawVideoSession session(f.url(), f.options());
        auto capture = std::make_shared<CountingCaptureSink>();
        session.setCaptureSink(capture);
        const SessionRun run = orlentis::test::runSession(session);
        std::lock_guard lock(capture->mutex);
        ASSERT_EQ(capture->interruptions.size(), 1);
        EXPECT_TRUE(capture->interruptions.first().contains(QStringLiteral("(HTTP 404)")));
    }
}

TEST(RhombusRawVideoSession, LogsTheStreamLinkOnlyAsItsOriginAndADigest)
{
    const QUrl url(QStringLiteral("HTTPS://user:pw@Camera.local:8443/raw/s3cr3t?x=1"));
    const QString logged = RhombusRawVideoSession::loggedURL(url);
    EXPECT_TRUE(logged.startsWith(QStringLiteral("https://camera.local:8443 path#")));
    EXPECT_EQ(logged.size(), QStringLiteral("https://camera.local:8443 path#").size() + 8);
    EXPECT_FALSE(logged.contains(QStringLiteral("s3cr3t")));
    EXPECT_FALSE(logged.contains(QStringLiteral("pw")));
    EXPECT_NE(logged, RhombusRawVideoSession::loggedURL(QUrl(QStringLiteral("https://camera.local:8443/raw/other"))));
    EXPECT_EQ(RhombusRawVideoSession::loggedURL(QUrl(QStringLiteral("http://[::1]/a"))).left(14), QStringLiteral("http://[::1]:8"));
}
