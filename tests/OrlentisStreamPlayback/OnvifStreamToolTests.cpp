#include "NimbraCore/Json.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/StreamToolRun.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace orlentis;

// orlentis-stream --onvif resolves the stream through the fake device and plays the test camera.
TEST(OnvifStreamToolTests, PlaysTheTestCameraThroughTheFakeDevice)
{
    QProcess camera;
    camera.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    camera.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/Support/rtsp_test_camera.py"), QStringLiteral("--port"),
                  QStringLiteral("0"), QStringLiteral("--audio"), QStringLiteral("none")});
    QByteArray output;
    int cameraPort = 0;
    test::waitUntil([&] {
        output += camera.readAllStandardOutput();
        if (const qsizetype at = output.indexOf("ready "); at >= 0 && output.indexOf('\n', at) > at)
            cameraPort = output.mid(at + 6, output.indexOf('\n', at) - at - 6).trimmed().toInt();
        return cameraPort != 0 || camera.state() == QProcess::NotRunning;
    }, 20000);
    ASSERT_NE(cameraPort, 0);
    test::FakeOnvifDevice device({QStringLiteral("--stream-uri"), QStringLiteral("rtsp://127.0.0.2:%1/stream").arg(cameraPort),
                                  QStringLiteral("--skew"), QStringLiteral("120")});
    ASSERT_TRUE(device.isReady());

    const test::StreamToolRun run = test::runStreamTool({QStringLiteral("--onvif"), device.url().toString(), QStringLiteral("--user"),
                                                         QStringLiteral("admin"), QStringLiteral("--password"), QStringLiteral("secret"),
                                                         QStringLiteral("--seconds"), QStringLiteral("8"), QStringLiteral("--play")},
                                                        {QStringLiteral("secret")});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    const QJsonObject& result = run.json;
    EXPECT_EQ(result.value(QStringLiteral("status")).toString(), QStringLiteral("streaming"));
    EXPECT_GT(result.value(QStringLiteral("framesPainted")).toDouble(), 0);
    const QJsonObject onvif = result.value(QStringLiteral("onvif")).toObject();
    EXPECT_EQ(onvif.value(QStringLiteral("profile")).toString(), QStringLiteral("profile_1"));
    // The device's stream moves onto the device's host; the report names it without its path.
    EXPECT_EQ(onvif.value(QStringLiteral("streamURL")).toString(), QStringLiteral("rtsp://127.0.0.1:%1").arg(cameraPort));
    EXPECT_NEAR(onvif.value(QStringLiteral("clockOffsetMs")).toDouble(), 120000, 3000);
    EXPECT_EQ(onvif.value(QStringLiteral("calls")).toArray().size(), 4);
    camera.kill();
    camera.waitForFinished();
}
