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
        {"CSI", QStringLiteral("Porch\u009B2J"), controls},
        {"line separator", QStringLiteral("Porch\u2028Camera"), controls},
        {"paragraph separator", QStringLiteral("Porch\u2029Camera"), controls},
        {"non-character U+FFFE", QStringLiteral("Porch\uFFFE"), controls},
        {"non-character U+FFFF", QStringLiteral("Porch\uFFFF"), controls},
        {"exactly the limit", QString(200, u'A'), std::nullopt},
        {"the limit counts characters, not UTF-16 units", QString(100, u'A') + QStringLiteral("😀").repeated(100), std::nullopt},
        {"one over the limit", QString(201, u'A'), QStringLiteral("This name is too long. Use at most 200 characters.")},
        // What a person sees as one character counts once, however many code points make it.
        {"e with a combining accent", QStringLiteral("e\u0301").repeated(200), std::nullopt},
        {"one over with combining accents", QStringLiteral("e\u0301").repeated(201),
         QStringLiteral("This name is too long. Use at most 200 characters.")},
        {"family emoji joined by zero-width joiners", QStringLiteral("👨\u200D👩\u200D👧\u200D👦").repeated(29), std::nullopt},
        {"Devanagari syllables", QStringLiteral("कि").repeated(123), std::nullopt},
        {"regional indicator flags", QStringLiteral("🇩🇪").repeated(200), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TypedName::problem(c.text), c.problem);
    }
    EXPECT_EQ(TypedName::problem(QString(257, u'a'), TypedName::kUserNameLimit, u"user name"),
              QStringLiteral("This user name is too long. Use at most 256 characters."));
}

TEST(TypedName, ShowsStoredNamesWithTheirBreaksAsSpaces)
{
    struct Case {
        const char* what;
        QString stored;
        QString shown;
    };
    const Case cases[] = {
        {"an ordinary name stays as it is", QStringLiteral("Ä 門  Cam "), QStringLiteral("Ä 門  Cam ")},
        {"a tab between words", QStringLiteral("Back\tYard"), QStringLiteral("Back Yard")},
        {"line feed, carriage return and a run of them", QStringLiteral("Back\nYard\r\nGate"), QStringLiteral("Back Yard Gate")},
        {"NEL, vertical tab, form feed", QStringLiteral("A\u0085B\u000BC\u000CD"), QStringLiteral("A B C D")},
        {"line and paragraph separators", QStringLiteral("Yard\u2028East\u2029"), QStringLiteral("Yard East")},
        {"other controls go without a space", QStringLiteral("Gar\u202Eage\tDoor\x01"), QStringLiteral("Garage Door")},
        {"a break beside a space is one space", QStringLiteral("Back \t Yard"), QStringLiteral("Back Yard")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TypedName::display(c.stored), c.shown);
    }
}

TEST(TypedName, CutsAndCountsWholeCharacters)
{
    struct Case {
        const char* what;
        QString text;
        qsizetype limit;
        QString prefix;
    };
    const QString family = QStringLiteral("👨\u200D👩\u200D👧\u200D👦");
    const Case cases[] = {
        {"shorter stays", QStringLiteral("Porch"), 10, QStringLiteral("Porch")},
        {"a combining accent stays with its letter", QStringLiteral("e\u0301e\u0301e\u0301"), 2,
         QStringLiteral("e\u0301e\u0301")},
        {"a joined family is kept whole", QStringLiteral("A") + family + family, 2, QStringLiteral("A") + family},
        {"a surrogate pair is never split", QStringLiteral("😀😀😀"), 1, QStringLiteral("😀")},
        {"nothing for a limit of zero", QStringLiteral("Porch"), 0, QString()},
        // Qt's own boundary finder split these emoji after Thai or Devanagari, even inside a
        // surrogate pair.
        {"an emoji after Thai is one character", QStringLiteral("ก้🚪ก้🚪"), 2, QStringLiteral("ก้🚪")},
        {"a family after Devanagari is one character", QStringLiteral("कि") + family + family, 2,
         QStringLiteral("कि") + family},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TypedName::prefix(c.text, c.limit), c.prefix);
        EXPECT_LE(TypedName::length(TypedName::prefix(c.text, c.limit)), c.limit);
    }
    EXPECT_EQ(TypedName::length(family.repeated(29)), 29);
    EXPECT_EQ(TypedName::length(QString()), 0);
}

TEST(TypedName, MakesNamesFromTheNetworkReadable)
{
    struct Case {
        const char* what;
        QString name;
        QString readable;
    };
    const Case cases[] = {
        {"an ordinary name stays", QStringLiteral("Porch Camera Ä 門"), QStringLiteral("Porch Camera Ä 門")},
        {"tab and line feed become spaces", QStringLiteral("Back Yard\tCam\n2"), QStringLiteral("Back Yard Cam 2")},
        {"a run of breaks becomes one space", QStringLiteral("Back\r\n\t Yard"), QStringLiteral("Back Yard")},
        {"NEL and the separators", QStringLiteral("A\u0085B\u2028C\u2029D\u000BE\u000CF"), QStringLiteral("A B C D E F")},
        {"spaces the peer wrote stay", QStringLiteral("Cam  1"), QStringLiteral("Cam  1")},
        {"other refused characters go", QStringLiteral("Gar\u202Eage\x01\u009B\x7F\uFFFE\uFFFFDoor"), QStringLiteral("GarageDoor")},
        {"breaks at the ends are trimmed", QStringLiteral("\n\tLobby\u2028\r\n"), QStringLiteral("Lobby")},
        {"only breaks and controls leave nothing", QStringLiteral("\n\t\x01\u2028 "), QString()},
        {"cut to the limit in whole characters", QString(199, u'A') + QStringLiteral("e\u0301e\u0301"),
         QString(199, u'A') + QStringLiteral("e\u0301")},
        {"a Thai name and its emoji are cut whole", QStringLiteral("ก้").repeated(199) + QStringLiteral("👨\u200D👩\u200D👧\u200D👦🚪"),
         QStringLiteral("ก้").repeated(199) + QStringLiteral("👨\u200D👩\u200D👧\u200D👦")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString readable = TypedName::fromNetwork(c.name);
        EXPECT_EQ(readable, c.readable);
        EXPECT_EQ(TypedName::problem(readable), std::nullopt);
    }
    // A name left empty gives way to the model, then the address.
    EXPECT_EQ(TypedName::fromNetwork({u"\n\t", u"IPC-HDW\t2431", u"10.0.0.4"}), QStringLiteral("IPC-HDW 2431"));
    EXPECT_EQ(TypedName::fromNetwork({u"\x01", u"", u"10.0.0.4"}), QStringLiteral("10.0.0.4"));
    EXPECT_EQ(TypedName::fromNetwork({u"\u2028"}), QString());
}
