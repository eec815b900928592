#include "CameraSupport/PeerText.h"
#include "CameraSupport/TypedName.h"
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

TEST(TypedName, RefusesControlCharactersAndLongNames)
{
    struct Case {
        const char* what;
        QString text;
        std::optional<QString> problem;
    };
    const QString controls = QStringLiteral("Remove tabs, line breaks, and other control characters.");
    const Case cases[] = {
        {"an ordinary name", QStringLiteral("Porch Camera Ä 門 😀"), std::nullopt},
        {"empty is the field's own matter", QString(), std::nullopt},
        {"tab", QStringLiteral("Porch\tCamera"), controls},
        {"line break", QStringLiteral("Porch\nCamera"), controls},
        {"DEL", QStringLiteral("Porch\x7f"), controls},
        {"C1", QStringLiteral("Porch\u0085"), controls},
        {"right-to-left override", QStringLiteral("Porch\u202Eaer"), controls},
        {"isolate", QStringLiteral("\u2066Porch"), controls},
        {"exactly the limit", QString(200, u'A'), std::nullopt},
        {"the limit counts characters, not UTF-16 units", QString(100, u'A') + QStringLiteral("😀").repeated(100), std::nullopt},
        {"one over the limit", QString(201, u'A'), QStringLiteral("This name is too long. Use at most 200 characters.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TypedName::problem(c.text), c.problem);
    }
    EXPECT_EQ(TypedName::problem(QString(257, u'a'), TypedName::kUserNameLimit, u"user name"),
              QStringLiteral("This user name is too long. Use at most 256 characters."));
    EXPECT_EQ(TypedName::display(QStringLiteral("Gar\u202Eage\tDoor\x01")), QStringLiteral("GarageDoor"));
    EXPECT_EQ(TypedName::display(QStringLiteral("Ä 門")), QStringLiteral("Ä 門"));
}
