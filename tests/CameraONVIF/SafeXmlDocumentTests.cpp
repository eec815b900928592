#include "CameraONVIF/SafeXmlDocument.h"

#include <gtest/gtest.h>

using namespace orlentis;
using Kind = SafeXmlDocument::Error::Kind;

TEST(SafeXmlDocumentTests, RefusesWhatCouldLoadExpandOrHideBeforeParsing)
{
    QByteArray utf16("\xFF\xFE");
    for (char c : QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"))
        utf16.append(c).append('\0');
    struct Case {
        const char* name;
        QByteArray bytes;
        Kind kind;
    };
    const Case cases[] = {
        {"doctype", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"LEAK\">]><r>&e;</r>", Kind::forbiddenDeclaration},
        {"lower-case doctype", "<!doctype r><r/>", Kind::forbiddenDeclaration},
        {"entity alone", "<r><!ENTITY e \"x\"></r>", Kind::forbiddenDeclaration},
        {"utf-16 with a hidden doctype", utf16, Kind::containsNul},
        {"utf-7 declaration", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-!DOCTYPE r+AD4-<r/>", Kind::notUTF8},
        {"latin-1 declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", Kind::notUTF8},
        {"invalid utf-8", "<r>\xC3\x28</r>", Kind::notUTF8},
        {"nul", QByteArray("<r>a\0b</r>", 10), Kind::containsNul},
        {"not xml", "this is not xml", Kind::malformed},
        {"unclosed", "<r><a></r>", Kind::malformed},
        {"empty", "", Kind::malformed},
    };
    for (const Case& c : cases) {
        const auto parsed = SafeXmlDocument::parse(c.bytes);
        ASSERT_FALSE(parsed) << c.name;
        EXPECT_EQ(parsed.error().kind, c.kind) << c.name;
        EXPECT_FALSE(parsed.error().description().contains(QStringLiteral("LEAK")));
    }
    EXPECT_EQ(SafeXmlDocument::parse(QByteArray(65, 'a'), 64).error().kind, Kind::tooLarge);
}

TEST(SafeXmlDocumentTests, AnElementCapStopsTheParserAtTheFirstElementOverIt)
{
    const QByteArray three = "<r><a/><b>text</b></r>";
    EXPECT_TRUE(SafeXmlDocument::parse(three, SafeXmlDocument::kSOAPBodyLimit, 3));
    const auto refused = SafeXmlDocument::parse(three, SafeXmlDocument::kSOAPBodyLimit, 2);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::tooManyElements);
    EXPECT_EQ(refused.error().description(), QStringLiteral("The XML document has more than 2 elements."));
    EXPECT_TRUE(SafeXmlDocument::parse(three));
}

TEST(SafeXmlDocumentTests, ReadsUTF8WithCDATAMergedAndBlanksDropped)
{
    const auto parsed = SafeXmlDocument::parse(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a:r xmlns:a=\"urn:a\">\n  <b>x<![CDATA[<y>]]>\xC3\xA9</b>\n</a:r>");
    ASSERT_TRUE(parsed);
    const auto root = parsed->root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->localName(), QStringLiteral("r"));
    EXPECT_EQ(root->children().size(), 1);
    EXPECT_EQ(root->stringValue(u"b"), QStringLiteral("x<y>\u00E9"));
}

TEST(SafeXmlDocumentTests, QueriesMatchLocalNamesAtAnyDepthInDocumentOrder)
{
    const auto parsed = SafeXmlDocument::parse(
        "<s:Status xmlns:s=\"urn:s\" xmlns:f=\"urn:foreign\"><Position><s:PanTilt x=\"1\"/></Position>"
        "<MoveStatus><f:PanTilt>IDLE<PanTilt>inner</PanTilt></f:PanTilt></MoveStatus>"
        "<Name><First>Front</First> <Last>door</Last></Name><Empty/></s:Status>");
    ASSERT_TRUE(parsed);
    const XmlElement root = *parsed->root();
    const auto panTilts = root.elements(u"PanTilt");
    ASSERT_EQ(panTilts.size(), 3);
    EXPECT_EQ(panTilts[0].attribute(u"x"), QStringLiteral("1"));
    EXPECT_EQ(panTilts[1].namespaceURI(), QStringLiteral("urn:foreign"));
    EXPECT_EQ(panTilts[2].text(), QStringLiteral("inner"));
    EXPECT_EQ(root.stringValue(u"Name"), QStringLiteral("Frontdoor"));
    EXPECT_EQ(root.stringValue(u"Empty"), QString());
    EXPECT_TRUE(root.stringValue(u"Empty").has_value());
    EXPECT_FALSE(root.stringValue(u"Missing"));
    EXPECT_TRUE(root.elements(u"Status").isEmpty());
}
