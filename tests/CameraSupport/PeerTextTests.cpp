#include "CameraSupport/PeerText.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace orlentis;

TEST(PeerText, DropsControlCharactersAndCutsLongText)
{
    struct Case {
        const char* what;
        QString text;
        QString plain;
    };
    const QString cut = QString(299, u'A') + u'…';
    const Case cases[] = {
        {"ordinary text stays", QStringLiteral("Porch Camera Ä 門"), QStringLiteral("Porch Camera Ä 門")},
        {"terminal escapes lose their control characters", QStringLiteral("a\x1b]0;title\x07\x1b[2Jb"), QStringLiteral("a]0;title[2Jb")},
        {"line breaks, tab, DEL and C1", QStringLiteral("a\r\nb\tc\x7f" "d\u0085e\u009bf"), QStringLiteral("abcdef")},
        {"bidirectional overrides and isolates", QStringLiteral("a\u202Eb\u2066c\u2069"), QStringLiteral("abc")},
        {"exactly the limit stays whole", QString(300, u'A'), QString(300, u'A')},
        {"longer is cut with an ellipsis", QString(5000, u'A'), cut},
        {"dropped characters do not count", QString(300, u'\x1b') + QString(300, u'A'), QString(300, u'A')},
        {"a character outside the BMP counts once", QString(299, u'A') + QStringLiteral("\U0001F600"),
         QString(299, u'A') + QStringLiteral("\U0001F600")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PeerText::plain(c.text), c.plain);
    }
    EXPECT_EQ(PeerText::plain(QStringLiteral("abcdef"), 3), QStringLiteral("ab…"));
    EXPECT_EQ(PeerText::plain(QStringLiteral("abc"), 0), QString());
}
