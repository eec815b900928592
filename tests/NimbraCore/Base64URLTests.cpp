#include "NimbraCore/Base64URL.h"

#include <gtest/gtest.h>

using namespace nimbra;

TEST(Base64URL, EncodesWithoutPaddingOrStandardDigits)
{
    EXPECT_EQ(base64URLEncoded(QByteArray()), QString());
    EXPECT_EQ(base64URLEncoded(QByteArray("\xfb\xff\xbf", 3)), QStringLiteral("-_-_"));
    EXPECT_EQ(base64URLEncoded(QByteArray("A")), QStringLiteral("QQ"));

    // Every length modulo 3 and every byte value round-trip.
    QByteArray bytes;
    for (int i = 0; i < 259; ++i) {
        const QString text = base64URLEncoded(bytes);
        EXPECT_FALSE(text.contains(u'+') || text.contains(u'/') || text.contains(u'='));
        EXPECT_EQ(base64URLDecoded(text), bytes) << i;
        bytes.append(char(i * 7));
    }
}

TEST(Base64URL, DecodingRefusesWhatIsNotBase64URL)
{
    for (const char16_t* bad : {u"Q", u"QQQQQ", u"=", u"QQ===", u"QQQQ=", u"QQ=A", u"QQ Q", u"QQ\nQ", u"QQ+Q",
                                u"QQ/Q", u"QQ.Q", u"QQ\u00e9Q"})
        EXPECT_FALSE(base64URLDecoded(bad)) << QString::fromUtf16(bad).toStdString();

    struct Case {
        const char16_t* text;
        QByteArray bytes;
    };
    const Case good[] = {{u"", QByteArray()}, {u"QQ", "A"}, {u"QQ==", "A"}, {u"QQ=", "A"}, {u"QUI", "AB"},
                         {u"QUJD", "ABC"}, {u"-_-_", QByteArray("\xfb\xff\xbf", 3)}};
    for (const auto& c : good)
        EXPECT_EQ(base64URLDecoded(c.text), c.bytes) << QString::fromUtf16(c.text).toStdString();
}
