#include "Support/StreamToolRun.h"
#include "Support/TestCamera.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orlentis;

// A plain rtsp:// address takes its account from --user and --password; an address that names its
// own account refuses them with a sentence.
TEST(RtspStreamToolTests, TakesTheAccountFromTheOptionsOrFromTheAddressNeverBoth)
{
    test::TestCamera camera({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--auth"), QStringLiteral("digest"),
                             QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--password"), QStringLiteral("s3cret")});
    ASSERT_NE(camera.port(), 0);

    const test::StreamToolRun run = test::runStreamTool(
        {camera.url(), QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--password"), QStringLiteral("s3cret"),
         QStringLiteral("--seconds"), QStringLiteral("2")},
        {QStringLiteral("s3cret")});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData() << run.errors.toStdString();
    EXPECT_GT(run.json.value(QStringLiteral("video")).toObject().value(QStringLiteral("frames")).toDouble(), 0)
        << run.output.constData();

    const QString named = QStringLiteral("rtsp://admin:s3cret@127.0.0.1:%1/stream").arg(camera.port());
    const test::StreamToolRun both =
        test::runStreamTool({named, QStringLiteral("--user"), QStringLiteral("other"), QStringLiteral("--seconds"), QStringLiteral("2")},
                            {QStringLiteral("s3cret")});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_TRUE(both.errors.contains(QStringLiteral("the address already names an account"))) << both.errors.toStdString();
}
