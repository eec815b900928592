#include "CameraProtect/UniFiProtectStreamDocument.h"

#include <gtest/gtest.h>

using namespace orlentis;

TEST(UniFiProtectStreamDocument, Channels)
{
    const auto one = UniFiProtectStreamDocument::streamChannels(
        R"({"high":"rtsps://10.0.0.1:7441/abc?enableSrtp","low":null,"package":5,"extra":"x"})");
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1);
    EXPECT_EQ(one->at(0).id, 0);
    EXPECT_EQ(one->at(0).name, "High");
    EXPECT_EQ(one->at(0).isRtspEnabled, true);

    const auto all = UniFiProtectStreamDocument::streamChannels(
        R"({"package":"rtsp://h/p","low":"rtsp://h/l","medium":"rtsp://h/m","high":"rtsp://h/h"})");
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 4);
    EXPECT_EQ(all->at(3).name, "Package");
    EXPECT_EQ(all->at(3).id, 3);

    EXPECT_FALSE(UniFiProtectStreamDocument::streamChannels(R"({"high":"http://h/p"})"));
    EXPECT_FALSE(UniFiProtectStreamDocument::streamChannels(R"({"high":"rtsps://u:p@h/p"})"));
    EXPECT_FALSE(UniFiProtectStreamDocument::streamChannels("[]"));
}

TEST(UniFiProtectStreamDocument, PlaybackURL)
{
    const auto srtp = UniFiProtectStreamDocument::playbackURL("RTSPS://h:7441/a?enableSrtp=1&x=2", true);
    ASSERT_TRUE(srtp);
    EXPECT_EQ(srtp->toString(), "rtsps://h:7441/a?x=2&enableSrtp");
    const auto plain = UniFiProtectStreamDocument::playbackURL("RTSPS://h:7441/a?enableSrtp=1&x=2", false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->toString(), "rtsps://h:7441/a?x=2");
    EXPECT_EQ(UniFiProtectStreamDocument::playbackURL("rtsps://h/a?enableSrtp", false)->toString(), "rtsps://h/a");
    const auto insecure = UniFiProtectStreamDocument::playbackURL("rtsp://h/a", true);
    ASSERT_FALSE(insecure);
    EXPECT_EQ(insecure.error().text(), "SRTP requires a secure RTSPS endpoint from Protect.");
    EXPECT_EQ(UniFiProtectStreamDocument::playbackURL("rtsps://user@h/a", false).error().errorCase(),
              OrlentisError::Case::networkInvalidResponse);
    EXPECT_FALSE(UniFiProtectStreamDocument::validatedStreamURL("rtsps://h:0/a"));
    EXPECT_FALSE(UniFiProtectStreamDocument::validatedStreamURL("rtsps://h:70000/a"));
    EXPECT_FALSE(UniFiProtectStreamDocument::validatedStreamURL("rtsps:///a"));
}

TEST(UniFiProtectStreamDocument, PathSegments)
{
    EXPECT_EQ(UniFiProtectStreamDocument::pathSegment("65a1b2c3d4").value(), "65a1b2c3d4");
    EXPECT_EQ(UniFiProtectStreamDocument::pathSegment("a b%").value(), "a%20b%25");
    for (const char* bad : {"", "a/b", "a?b", "a#b", "..", "a..b", "a\nb", "a\\b"})
        EXPECT_FALSE(UniFiProtectStreamDocument::pathSegment(QString::fromUtf8(bad))) << bad;
}
