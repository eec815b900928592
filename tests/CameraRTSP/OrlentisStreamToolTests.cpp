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

struct ToolRun {
    int exitCode = -1;
    QJsonObject output;
    QString errors;
};

ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(ORLENTIS_STREAM_TOOL), arguments);
    ToolRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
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
        EXPECT_EQ(run.output.value(u"status").toString(), QStringLiteral("stopped"));
        EXPECT_EQ(run.output.value(u"transport").toString(), transport);
        const QJsonObject video = run.output.value(u"video").toObject();
        EXPECT_EQ(video.value(u"codec").toString(), QStringLiteral("h264"));
        EXPECT_GT(video.value(u"frames").toInt(), 0);
        EXPECT_GT(video.value(u"keyFrames").toInt(), 0);
        EXPECT_GT(run.output.value(u"audio").toObject().value(u"frames").toInt(), 0);
    }
}

TEST(OrlentisStreamTool, AWrongPasswordExitsWithTheSessionsSentence)
{
    test::TestCamera camera({QStringLiteral("--auth"), QStringLiteral("digest")});
    ASSERT_TRUE(camera.isReady());
    const ToolRun run = runTool({QStringLiteral("--seconds"), QStringLiteral("8"), QStringLiteral("--transport"),
                                 QStringLiteral("tcp"), urlWithCredentials(camera, QStringLiteral("Xq7-not-it"))});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.output.value(u"status").toString(), QStringLiteral("failed"));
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
    EXPECT_EQ(run.output.value(u"video").toObject().value(u"frames").toInt(), 0);
}

TEST(OrlentisStreamTool, PlayMarksTheFirstPaintedFrame)
{
    test::TestCamera camera({QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_TRUE(camera.isReady());
    const ToolRun run = runTool({QStringLiteral("--play"), QStringLiteral("--mark-first-frame"), QStringLiteral("--seconds"),
                                 QStringLiteral("8"), camera.url()});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("first painted frame\n"))) << run.errors.toStdString();
    EXPECT_GT(run.output.value(u"firstFramePaintedMs").toDouble(), 0);
    EXPECT_LE(run.output.value(u"firstFrameReceivedMs").toDouble(), run.output.value(u"firstFramePaintedMs").toDouble());
}
