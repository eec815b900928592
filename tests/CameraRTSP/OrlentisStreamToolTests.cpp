#include "Support/StreamToolRun.h"
#include "Support/TestEnvironment.h"
#include "TestCamera.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

using ToolRun = test::StreamToolRun;

// Every run is checked for stream paths in its output (the shared helper).
ToolRun runTool(const QStringList& arguments)
{
    return test::runStreamTool(arguments);
}

QString urlWithCredentials(const test::TestCamera& camera, const QString& password)
{
    return camera.url().replace(QStringLiteral("rtsp://"), QStringLiteral("rtsp://admin:%1@").arg(password));
}

} // namespace

TEST(OrlentisStreamTool, PlaysTheTestCameraAndPrintsWhatArrived)
{
    test::TestCamera camera({QStringLiteral("--auth"), QStringLiteral("digest"), QStringLiteral("--gop"),
                             QStringLiteral("15")});
    ASSERT_TRUE(camera.isReady());
    for (const QString& transport : {QStringLiteral("tcp"), QStringLiteral("udp")}) {
        SCOPED_TRACE(transport.toStdString());
        const ToolRun run = runTool({QStringLiteral("--seconds"), QStringLiteral("8"), QStringLiteral("--transport"),
                                     transport, urlWithCredentials(camera, QStringLiteral("secret"))});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(run.json.value(u"status").toString(), QStringLiteral("stopped"));
        EXPECT_EQ(run.json.value(u"transport").toString(), transport);
        const QJsonObject video = run.json.value(u"video").toObject();
        EXPECT_EQ(video.value(u"codec").toString(), QStringLiteral("h264"));
        EXPECT_GT(video.value(u"frames").toInt(), 0);
        EXPECT_GT(video.value(u"keyFrames").toInt(), 0);
        EXPECT_GT(run.json.value(u"audio").toObject().value(u"frames").toInt(), 0);
    }
}

TEST(OrlentisStreamTool, AWrongPasswordExitsWithTheSessionsSentence)
{
    test::TestCamera camera({QStringLiteral("--auth"), QStringLiteral("digest")});
    ASSERT_TRUE(camera.isReady());
    const ToolRun run = runTool({QStringLiteral("--seconds"), QStringLiteral("8"), QStringLiteral("--transport"),
                                 QStringLiteral("tcp"), urlWithCredentials(camera, QStringLiteral("Xq7-not-it"))});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.json.value(u"status").toString(), QStringLiteral("failed"));
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Authentication failed: RTSP DESCRIBE failed with 401")))
        << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("Xq7-not-it"))) << "the password reached stderr";
}

TEST(OrlentisStreamTool, SecondsBoundTheWholeRunEvenWhenTheCameraNeverAnswers)
{
    // Accepted by the kernel, never answered: the DESCRIBE waits for the request timeout (30 s).
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QElapsedTimer clock;
    clock.start();
    const ToolRun run = runTool({QStringLiteral("--seconds"), QStringLiteral("2"), QStringLiteral("--transport"),
                                 QStringLiteral("tcp"), QStringLiteral("rtsp://127.0.0.1:%1/stream").arg(silent.serverPort())});
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.json.value(u"video").toObject().value(u"frames").toInt(), 0);
}

TEST(OrlentisStreamTool, PlayMarksTheFirstPaintedFrame)
{
    test::TestCamera camera({QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_TRUE(camera.isReady());
    const ToolRun run = runTool({QStringLiteral("--play"), QStringLiteral("--mark-first-frame"), QStringLiteral("--seconds"),
                                 QStringLiteral("8"), camera.url()});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("first painted frame\n"))) << run.errors.toStdString();
    EXPECT_GT(run.json.value(u"firstFramePaintedMs").toDouble(), 0);
    EXPECT_LE(run.json.value(u"firstFrameReceivedMs").toDouble(), run.json.value(u"firstFramePaintedMs").toDouble());
}

// A run compared with another client stops after the same frames: --frames ends it long before
// --seconds, with the frames and the CPU they cost in the report.
TEST(OrlentisStreamTool, FramesEndTheRunAtThatManyFramesWithItsCpuPerFrame)
{
    test::TestCamera camera({QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_TRUE(camera.isReady());
    struct Case {
        QStringList mode;
        QString framesKey; // where the report counts them
    };
    for (const Case& entry : {Case{{}, QStringLiteral("frames")}, Case{{QStringLiteral("--play")}, QStringLiteral("framesDecoded")}}) {
        SCOPED_TRACE(entry.mode.join(u' ').toStdString());
        const ToolRun run = runTool(entry.mode + QStringList{QStringLiteral("--frames"), QStringLiteral("45"), QStringLiteral("--seconds"),
                                                             QStringLiteral("60"), QStringLiteral("--transport"), QStringLiteral("tcp"),
                                                             camera.url()});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QJsonObject figures = entry.mode.isEmpty() ? run.json.value(u"video").toObject() : run.json;
        EXPECT_GE(figures.value(entry.framesKey).toInt(), 45);
        // 45 frames at 30 fps, with room for connecting on a busy machine: far from the 60 s.
        EXPECT_LT(run.json.value(u"playedSeconds").toDouble(), 20.0);
        EXPECT_GT(run.json.value(u"cpuSeconds").toDouble(), 0.0);
        EXPECT_GT(figures.value(u"cpuMsPerFrame").toDouble(), 0.0);
    }
    const ToolRun refused = runTool({QStringLiteral("--frames"), QStringLiteral("0"), camera.url()});
    EXPECT_EQ(refused.exitCode, 2);
}

namespace {

// The test camera behind rtsp_quirks_relay.py, which answers some requests as servers written
// elsewhere do (see the script).
struct CameraBehindRelay {
    CameraBehindRelay(const QStringList& relayArguments)
        : camera({QStringLiteral("--audio"), QStringLiteral("none")})
    {
        if (camera.isReady())
            relay.emplace(QStringList{QStringLiteral("--upstream"), QString::number(camera.port())} + relayArguments,
                          QStringLiteral("rtsp_quirks_relay.py"));
    }
    bool isReady() const { return relay && relay->isReady(); }

    test::TestCamera camera;
    std::optional<test::TestCamera> relay;
};

} // namespace

// A server that only sends over UDP (400 to an interleaved SETUP, as a Perl server answers): --play
// asks for the transport of --transport, and a camera set to TCP is tried over UDP; both paint.
TEST(OrlentisStreamTool, PlayTakesTheTransportAndPaintsFromAServerThatOnlySendsOverUdp)
{
    CameraBehindRelay server({QStringLiteral("--refuse-interleaved"), QStringLiteral("400")});
    ASSERT_TRUE(server.isReady());
    const QString overUdp = QStringLiteral("RTSP TCP interleaved media refused; retrying over UDP");
    for (const QString& transport : {QStringLiteral("udp"), QStringLiteral("tcp")}) {
        SCOPED_TRACE(transport.toStdString());
        const ToolRun run = runTool({QStringLiteral("--play"), QStringLiteral("--verbose"), QStringLiteral("--seconds"),
                                     QStringLiteral("6"), QStringLiteral("--transport"), transport, server.relay->url()});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(run.json.value(u"status").toString(), QStringLiteral("streaming"));
        EXPECT_GT(run.json.value(u"framesPainted").toInt(), 0);
        const QStringList started = run.errors.split(u'\n').filter(QStringLiteral("RTSP session start url="));
        ASSERT_EQ(started.size(), 1) << run.errors.toStdString();
        EXPECT_TRUE(started.first().endsWith(QStringLiteral(" transport=") + transport)) << started.first().toStdString();
        EXPECT_EQ(run.errors.contains(overUdp), transport == u"tcp") << run.errors.toStdString();
    }
}

// VLC's server answers a request without credentials with a 401 that carries no CSeq.
TEST(OrlentisStreamTool, PlaysAServerWhose401HasNoCSeqAndRefusesAWrongPasswordAtOnce)
{
    CameraBehindRelay server({QStringLiteral("--basic"), QStringLiteral("admin:secret")});
    ASSERT_TRUE(server.isReady());
    const ToolRun right = runTool({QStringLiteral("--seconds"), QStringLiteral("4"), QStringLiteral("--transport"),
                                   QStringLiteral("udp"), urlWithCredentials(*server.relay, QStringLiteral("secret"))});
    EXPECT_EQ(right.exitCode, 0) << right.errors.toStdString();
    EXPECT_GT(right.json.value(u"video").toObject().value(u"frames").toInt(), 0);

    // A DESCRIBE still waiting for its answer would end the run "stopped" after these seconds.
    const ToolRun wrong = runTool({QStringLiteral("--seconds"), QStringLiteral("8"), QStringLiteral("--transport"),
                                   QStringLiteral("udp"), urlWithCredentials(*server.relay, QStringLiteral("Xq7-not-it"))});
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_EQ(wrong.json.value(u"status").toString(), QStringLiteral("failed"));
    EXPECT_TRUE(wrong.errors.contains(QStringLiteral("Authentication failed: RTSP DESCRIBE failed with 401")))
        << wrong.errors.toStdString();
}

// Arguments the tool does not take are said as every outcome is: one JSON object with the error, exit 2.
TEST(OrlentisStreamTool, AUsageErrorIsOneJsonObjectToo)
{
    const struct {
        QStringList arguments;
        const char* said;
    } cases[] = {
        {{QStringLiteral("--no-such-option")}, "no-such-option"},
        {{}, "give one rtsp:// or rtsps:// URL"},
        {{QStringLiteral("--frames"), QStringLiteral("0"), QStringLiteral("rtsp://127.0.0.1:9")}, "--frames takes a whole number from 1"},
        {{QStringLiteral("--seconds"), QStringLiteral("x"), QStringLiteral("rtsp://127.0.0.1:9")}, "--seconds takes a whole number"},
        {{QStringLiteral("--discover"), QStringLiteral("rtsp://127.0.0.1:9")}, "--discover takes no URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
        EXPECT_EQ(run.json.value(u"status").toString(), QStringLiteral("failed")) << run.output.constData();
        EXPECT_TRUE(run.json.value(u"error").toString().contains(QLatin1String(c.said))) << run.output.constData();
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.said))) << run.errors.toStdString();
    }
}
