#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include "CameraPlayback/LivePlaybackTestDoubles.h"
#include "CameraPlayback/LiveVideoSurface.h"
#include "TestCamera.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 120 && qRed(pixel) < 80 && qGreen(pixel) < 80;
}

bool isGrey(QRgb pixel)
{
    return qGray(pixel) > 120 && std::abs(qRed(pixel) - qBlue(pixel)) < 40 && std::abs(qGreen(pixel) - qBlue(pixel)) < 40;
}

} // namespace

// A square colour-bar picture: the blue bar at the top right turns to the bottom right with a
// quarter turn clockwise, and the grey bar at the left comes to the top.
TEST(CameraPlaybackPictureTests, RotatingThePictureRotatesThePaintedQuadrants)
{
    test::TestCamera server({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--width"), QStringLiteral("360"),
                             QStringLiteral("--height"), QStringLiteral("360")});
    ASSERT_NE(server.port(), 0);
    test::PlaybackHarness harness;
    CameraPlaybackSessionModel::Environment environment;
    environment.playback = harness.dependencies();
    environment.playback.makeSession = [](CameraRecord camera, QList<UniFiProtectSystemRecord> systems) {
        return LiveSessionFactory::makeSession(std::move(camera), std::move(systems));
    };
    environment.playback.clock = nimbra::MonotonicClock::system();
    environment.playback.schedule = {};
    environment.playback.scheduleHealth = {};
    environment.playback.jitter = {};
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Bars");
    camera.endpoint = server.url();
    CameraPlaybackSessionModel session(camera.id, camera, std::nullopt, 1.0, environment);
    LiveVideoSurface surface(session.playback(), session.orientation(), true);
    surface.resize(360, 360);
    surface.show();
    session.start();

    const auto painted = [&](QPoint at, bool (*matches)(QRgb)) {
        return test::waitUntil([&] { return matches(surface.grab().toImage().pixel(at)); }, 30000);
    };
    EXPECT_TRUE(painted({330, 40}, isBlue));
    EXPECT_TRUE(painted({30, 40}, isGrey));

    session.setOrientation(session.orientation().rotatedClockwise());
    surface.update(session.orientation(), true);
    EXPECT_EQ(session.displayAspectRatio(), 1.0);
    EXPECT_TRUE(painted({330, 330}, isBlue));
    EXPECT_TRUE(painted({330, 30}, isGrey));
    session.stop(false, QStringLiteral("playback session stop"));
}
