#include "tools/StreamPlayback.h"

#include "Support/TestEnvironment.h"

#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// The local GStreamer test camera on a free port of 127.0.0.1.
class Camera {
public:
    explicit Camera(const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's interpreter: another python3 on the PATH may lack the GStreamer bindings.
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/Support/rtsp_test_camera.py"),
                                    QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--audio"),
                                    QStringLiteral("none")}
                            + arguments);
        test::waitUntil([this] {
            m_output += m_process.readAllStandardOutput();
            for (const QByteArray& line : m_output.split('\n')) {
                if (line.startsWith("ready "))
                    m_port = line.mid(6).trimmed().toInt();
            }
            return m_port != 0 || m_process.state() == QProcess::NotRunning;
        }, 20000);
    }
    ~Camera()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};

} // namespace

TEST(StreamPlaybackTests, PaintsTheCamerasPictureAndWritesItAsJpeg)
{
    Camera camera({});
    ASSERT_NE(camera.port(), 0);
    QTemporaryDir folder;
    const QString snapshot = folder.filePath(QStringLiteral("last.jpg"));
    const auto result = playStream({QStringLiteral("rtsp://127.0.0.1:%1/stream").arg(camera.port()), 4, snapshot});
    ASSERT_TRUE(result.has_value()) << result.error().toStdString();

    EXPECT_GT((*result)[QStringLiteral("framesPainted")].toInt(), 0);
    EXPECT_GE((*result)[QStringLiteral("framesDecoded")].toInt(), (*result)[QStringLiteral("framesPainted")].toInt());
    EXPECT_EQ((*result)[QStringLiteral("status")].toString(), QStringLiteral("streaming"));
    EXPECT_TRUE((*result)[QStringLiteral("issues")].toArray().isEmpty());
    EXPECT_EQ((*result)[QStringLiteral("recoveries")].toInt(), 0);
    EXPECT_EQ((*result)[QStringLiteral("snapshot")].toString(), snapshot);
    // The first picture's way, step by step, from the request's start.
    const double received = (*result)[QStringLiteral("firstFrameReceivedMs")].toDouble(-1);
    const double decoded = (*result)[QStringLiteral("firstFrameDecodedMs")].toDouble(-1);
    const double painted = (*result)[QStringLiteral("firstFramePaintedMs")].toDouble(-1);
    EXPECT_GT(received, 0);
    EXPECT_LE(received, (*result)[QStringLiteral("firstKeyFrameReceivedMs")].toDouble(-1));
    EXPECT_LE(received, decoded);
    EXPECT_LE(decoded, painted);
    EXPECT_LT(painted, 4000);

    // The test pattern's colour bars: a JPEG with bright pixels, not a black frame.
    QImage image;
    ASSERT_TRUE(image.load(snapshot, "JPEG"));
    int bright = 0;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8)
            bright += qGray(image.pixel(x, y)) > 100;
    EXPECT_GT(bright, 10);
}

TEST(StreamPlaybackTests, WrongPasswordEndsFailedWithoutPictureOrSnapshot)
{
    Camera camera({QStringLiteral("--auth"), QStringLiteral("digest")});
    ASSERT_NE(camera.port(), 0);
    QTemporaryDir folder;
    const QString snapshot = folder.filePath(QStringLiteral("last.jpg"));
    const auto result = playStream({QStringLiteral("rtsp://admin:wrong@127.0.0.1:%1/stream").arg(camera.port()), 3, snapshot});
    ASSERT_TRUE(result.has_value());

    EXPECT_EQ((*result)[QStringLiteral("status")].toString(), QStringLiteral("failed"));
    EXPECT_TRUE((*result)[QStringLiteral("statusMessage")].toString().startsWith(QStringLiteral("The camera refused this user name or password.")));
    EXPECT_EQ((*result)[QStringLiteral("framesPainted")].toInt(), 0);
    EXPECT_EQ((*result)[QStringLiteral("recoveries")].toInt(), 0);
    EXPECT_FALSE(result->contains(QStringLiteral("snapshot")));
    EXPECT_FALSE((*result)[QStringLiteral("snapshotError")].toString().isEmpty());
    EXPECT_FALSE(QFile::exists(snapshot));
}

TEST(StreamPlaybackTests, PlaysRtspsWithThePinnedCertificate)
{
    const QString base = test::temporaryHome() + QStringLiteral("/camera");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
                   base + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=camera")});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    const auto certificates = QSslCertificate::fromPath(base + QStringLiteral(".pem"));
    ASSERT_FALSE(certificates.isEmpty());
    Camera camera({QStringLiteral("--tls-cert"), base + QStringLiteral(".pem"), QStringLiteral("--tls-key"), base + QStringLiteral(".key")});
    ASSERT_NE(camera.port(), 0);

    StreamPlaybackRequest request{QStringLiteral("rtsps://127.0.0.1:%1/stream").arg(camera.port()), 3, std::nullopt};
    request.serverCertificate = certificates.first().toDer();
    const auto pinned = playStream(request);
    ASSERT_TRUE(pinned.has_value());
    EXPECT_EQ((*pinned)[QStringLiteral("status")].toString(), QStringLiteral("streaming"));
    EXPECT_GT((*pinned)[QStringLiteral("framesPainted")].toInt(), 0);

    // Without the pin the self-signed certificate fails full verification.
    request.serverCertificate.reset();
    const auto unpinned = playStream(request);
    ASSERT_TRUE(unpinned.has_value());
    EXPECT_EQ((*unpinned)[QStringLiteral("framesPainted")].toInt(), 0);
}

TEST(StreamPlaybackTests, RefusesWhatItCannotPlay)
{
    const struct {
        QString url;
        int seconds;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1/stream"), 1},
        {QStringLiteral("rtsp:/stream"), 1},
        {QStringLiteral("not an address"), 1},
        {QStringLiteral("rtsp://127.0.0.1/stream"), 0},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(playStream({c.url, c.seconds, std::nullopt}).has_value()) << c.url.toStdString();
}
