#include "NimbraCore/UrlComponents.h"

#include <gtest/gtest.h>

using namespace nimbra;

TEST(UrlComponents, KeepsComponentsAsWritten)
{
    const auto url = UrlComponents::parse(u"RTSP://Admin:p%40ss@Cam.Local:554/Stream%201?a=1&b&c=#Frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(*url->scheme, QStringLiteral("RTSP"));
    EXPECT_EQ(*url->percentEncodedUser, QStringLiteral("Admin"));
    EXPECT_EQ(*url->password(), QStringLiteral("p@ss"));
    EXPECT_EQ(*url->percentEncodedHost, QStringLiteral("Cam.Local"));
    EXPECT_EQ(*url->port, 554);
    EXPECT_EQ(url->percentEncodedPath, QStringLiteral("/Stream%201"));
    EXPECT_EQ(url->path(), QStringLiteral("/Stream 1"));
    const auto items = *url->queryItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].value, std::nullopt);
    EXPECT_EQ(items[2].value, QString());
    EXPECT_EQ(url->toString(), QStringLiteral("RTSP://Admin:p%40ss@Cam.Local:554/Stream%201?a=1&b&c=#Frag"));
}

TEST(UrlComponents, RejectsWhatIsNoUri)
{
    for (const char16_t* bad : {u"rtsp://a b/", u"rtsp://u@v@host/", u"rtsp://host:99999/", u"rtsp://host:12a/",
                                u"rtsp://[::1/", u"http://h/%zz", u":nothing"})
        EXPECT_FALSE(UrlComponents::parse(bad)) << QString::fromUtf16(bad).toStdString();
    EXPECT_TRUE(UrlComponents::parse(u"rtsp://[fe80::1]:8554/x"));
    EXPECT_TRUE(UrlComponents::parse(u"relative/path"));
}

TEST(UrlComponents, SettersEncodeSoValuesCannotChangeStructure)
{
    auto url = *UrlComponents::parse(u"rtsp://cam/live");
    url.setUser(QStringLiteral("a@b:c"));
    url.setPassword(QStringLiteral("p/w#?@"));
    url.setQueryItems(QList<UrlComponents::QueryItem>{{QStringLiteral("k"), QStringLiteral("x&y=z+#")}});
    EXPECT_EQ(url.toString(), QStringLiteral("rtsp://a%40b%3Ac:p%2Fw%23%3F%40@cam/live?k=x%26y%3Dz%2B%23"));
    const auto reparsed = UrlComponents::parse(url.toString());
    ASSERT_TRUE(reparsed);
    EXPECT_EQ(*reparsed->user(), QStringLiteral("a@b:c"));
    EXPECT_EQ(*reparsed->password(), QStringLiteral("p/w#?@"));
    for (const char* host : {"evil.com/x", "a@b", "a b", "h?q", "h#f"})
        EXPECT_FALSE(url.setHost(QString::fromLatin1(host))) << host;
    EXPECT_TRUE(url.setHost(QStringLiteral("Camera-1.local")));
}
