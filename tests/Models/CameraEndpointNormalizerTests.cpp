#include "Models/CameraEndpointNormalizer.h"

#include <gtest/gtest.h>

using namespace orlentis;
namespace N = orlentis::CameraEndpointNormalizer;

TEST(CameraEndpointNormalizer, RtspAccepted)
{
    struct Case {
        const char* endpoint;
        const char* username;
        const char* password;
        const char* url;
    };
    const Case cases[] = {
        {"  10.0.0.2:554/Streaming/101 \n", "admin", "secret", "rtsp://admin:secret@10.0.0.2:554/Streaming/101"},
        {"rtsp://viewer@cam.local/live", "admin", "secret", "rtsp://viewer:secret@cam.local/live"},
        {"rtsp://a:b@cam.local/live?x=1#f", "admin", "secret", "rtsp://a:b@cam.local/live?x=1#f"},
        {"rtsp://cam.local/live", "", "secret", "rtsp://:secret@cam.local/live"},
        {"rtsp://cam.local/live", "admin", "", "rtsp://admin@cam.local/live"},
        {"http://cam.local/mjpeg", "", "", "http://cam.local/mjpeg"},
        {"rtsps://[::1]:7441/abc", "", "", "rtsps://[::1]:7441/abc"},
        {"rtsp://cam.local", "us er", "p@ss/w?rd#1:", "rtsp://us%20er:p%40ss%2Fw%3Frd%231%3A@cam.local"},
    };
    for (const Case& c : cases) {
        const auto url = N::rtspURL(QString::fromUtf8(c.endpoint), QString::fromUtf8(c.username), QString::fromUtf8(c.password));
        ASSERT_TRUE(url.has_value()) << c.endpoint;
        EXPECT_EQ(url->toString(), QString::fromUtf8(c.url)) << c.endpoint;
    }
    const auto withAt = N::rtspURL(QStringLiteral("cam.local/live"), QStringLiteral("admin"), QStringLiteral("p@ss"));
    ASSERT_TRUE(withAt.has_value());
    EXPECT_EQ(withAt->password(), QStringLiteral("p@ss"));
    EXPECT_EQ(withAt->host(), QStringLiteral("cam.local"));
}

TEST(CameraEndpointNormalizer, KeepsTheAddressAsWritten)
{
    // Stored endpoints and configuration fingerprints compare text: scheme and host case, a port's
    // leading zeros and percent-escapes must survive normalizing.
    const std::pair<const char*, const char*> rtsp[] = {
        {"RTSP://Cam.Local:0554/live%7e%41?Q=%2f", "RTSP://u:p@Cam.Local:0554/live%7e%41?Q=%2f"},
        {"Cam.Local/%41b", "rtsp://u:p@Cam.Local/%41b"},
    };
    for (const auto& [endpoint, expected] : rtsp) {
        const auto url = N::rtspURL(QString::fromUtf8(endpoint), QStringLiteral("u"), QStringLiteral("p"));
        ASSERT_TRUE(url.has_value()) << endpoint;
        EXPECT_EQ(url->toString(), QString::fromUtf8(expected)) << endpoint;
    }
    const auto onvif = N::onvifURL(QStringLiteral("HTTP://Cam.Local:080/"));
    ASSERT_TRUE(onvif.has_value());
    EXPECT_EQ(onvif->toString(), QStringLiteral("HTTP://Cam.Local:080/onvif/device_service"));
    EXPECT_EQ(N::onvifMatchKey(QStringLiteral("HTTP://Cam.Local:080/")), QStringLiteral("cam.local/onvif/device_service"));
}

TEST(CameraEndpointNormalizer, RtspRefused)
{
    for (const char* endpoint : {"", "   ", "rtsp://", "rtsp:///live", "rtsp://cam local/live", "rtsp://ca%40m.local/x",
                                 "rtsp://evil%2Fhost/x", "rtsp://cam.local:99999/x", "rtsp://[zz]/x"}) {
        const auto url = N::rtspURL(QString::fromUtf8(endpoint), QStringLiteral("u"), QStringLiteral("p"));
        ASSERT_FALSE(url.has_value()) << endpoint;
        EXPECT_EQ(url.error().errorCase(), OrlentisError::Case::invalidConfiguration);
        EXPECT_EQ(url.error().errorDescription(), QStringLiteral("Invalid RTSP URL"));
    }
}

TEST(CameraEndpointNormalizer, Onvif)
{
    const std::pair<const char*, const char*> accepted[] = {
        {"cam.local", "http://cam.local/onvif/device_service"},
        {" https://cam.local/ ", "https://cam.local/onvif/device_service"},
        {"cam.local:8080/custom/path", "http://cam.local:8080/custom/path"},
        {"http://admin:pw@10.0.0.3?x=1", "http://admin:pw@10.0.0.3/onvif/device_service?x=1"},
    };
    for (const auto& [endpoint, expected] : accepted) {
        const auto url = N::onvifURL(QString::fromUtf8(endpoint));
        ASSERT_TRUE(url.has_value()) << endpoint;
        EXPECT_EQ(url->toString(), QString::fromUtf8(expected));
    }
    for (const char* endpoint : {"", "http://", "http:///onvif", "a b"}) {
        const auto url = N::onvifURL(QString::fromUtf8(endpoint));
        ASSERT_FALSE(url.has_value()) << endpoint;
        EXPECT_EQ(url.error().errorDescription(), QStringLiteral("Invalid ONVIF URL"));
    }
}

TEST(CameraEndpointNormalizer, OnvifMatchKey)
{
    const auto key = [](const char* text) { return N::onvifMatchKey(QString::fromUtf8(text)); };
    const QString expected = QStringLiteral("cam.local/onvif/device_service");
    EXPECT_EQ(key("CAM.LOCAL"), expected);
    EXPECT_EQ(key("http://CAM.local/onvif/device_service"), expected);
    EXPECT_EQ(key("http://cam.local:80/"), expected);
    EXPECT_EQ(key("http://user:pw@cam.local/onvif/device%5Fservice?q=1#f"), expected);
    EXPECT_EQ(key("https://cam.local:443"), expected);
    EXPECT_EQ(key("http://cam.local:8080"), QStringLiteral("cam.local:8080/onvif/device_service"));
    EXPECT_EQ(key("https://cam.local:8443/Dev"), QStringLiteral("cam.local:8443/Dev"));
    EXPECT_EQ(key("https://cam.local:80"), QStringLiteral("cam.local:80/onvif/device_service"));
    EXPECT_EQ(key(""), std::nullopt);
    EXPECT_EQ(key("http://"), std::nullopt);
}
