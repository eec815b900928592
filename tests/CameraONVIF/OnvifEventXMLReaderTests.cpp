#include "CameraONVIF/OnvifEventXMLReader.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

QByteArray padded(QByteArray document, qsizetype size)
{
    // Pads inside a comment so the size is exact and the document stays well-formed.
    const QByteArray open = "<!--", close = "-->";
    const qsizetype fill = size - document.size() - open.size() - close.size();
    return document + open + QByteArray(fill, 'x') + close;
}

QByteArray nested(int depth)
{
    return QByteArray("<e>").repeated(depth) + QByteArray("</e>").repeated(depth);
}

QByteArray flat(int elements)
{
    return "<r>" + QByteArray("<e/>").repeated(elements - 1) + "</r>";
}

} // namespace

TEST(OnvifEventXMLReader, EnforcesSizeElementAndDepthLimits)
{
    const QByteArray document = "<r/>";
    EXPECT_TRUE(OnvifEventXMLReader::parse(padded(document, 1048576)));
    EXPECT_EQ(OnvifEventXMLReader::parse(padded(document, 1048577)).error(), OnvifEventError::oversizedResponse);
    EXPECT_TRUE(OnvifEventXMLReader::parse(flat(12000)));
    EXPECT_EQ(OnvifEventXMLReader::parse(flat(12001)).error(), OnvifEventError::oversizedResponse);
    EXPECT_TRUE(OnvifEventXMLReader::parse(nested(48)));
    EXPECT_EQ(OnvifEventXMLReader::parse(nested(49)).error(), OnvifEventError::oversizedResponse);
}

TEST(OnvifEventXMLReader, RefusesDeclarationsWhateverTheEncodingSays)
{
    QByteArray utf16("\xFF\xFE", 2);
    for (const char ch : QByteArray("<!DOCTYPE r [<!ENTITY x \"y\">]><r>&x;</r>"))
        utf16 += QByteArray(1, ch) + QByteArray(1, '\0');
    const QByteArray cases[] = {
        "<!doctype r><r/>",
        "<r><!-- <!ENTITY x 'y'> --></r>",
        "<r><![CDATA[<!entity x>]]></r>",
        utf16,
        // UTF-7 spells "<!DOCTYPE" without a "<" byte; the declared encoding must not be honoured.
        "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADwAIQ-DOCTYPE r +AFs-+ADwAIQ-ENTITY x +ACI-y+ACI-+AD4AXQA+-<r/>",
        QByteArray("<r>a\0b</r>", 10),
        "<r>\xC3\x28</r>",
        "",
        "<a/><b/>",
        "<r>",
    };
    for (const QByteArray& body : cases)
        EXPECT_EQ(OnvifEventXMLReader::parse(body).error(), OnvifEventError::invalidXML) << body.toHex().left(40).data();
}

TEST(OnvifEventXMLReader, KeepsNamespacesAttributesAndMixedContent)
{
    const auto root = OnvifEventXMLReader::parse(
        "<r xmlns=\"urn:d\" xmlns:p=\"urn:one\" p:a=\"1\" b=\"&lt;2\">one<c/><p:x xmlns:p=\"urn:two\"/>"
        "<![CDATA[two&]]></r>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->namespaceURI, QStringLiteral("urn:d"));
    EXPECT_EQ(root->attributes, (std::map<QString, QString>{{"p:a", "1"}, {"b", "<2"}}));
    ASSERT_EQ(root->children.size(), 2u);
    const OnvifEventNode& c = root->children[0];
    EXPECT_EQ(c.namespaceURI, QStringLiteral("urn:d"));
    EXPECT_EQ(c.namespaces.at(QString()), QStringLiteral("urn:d"));
    EXPECT_EQ(c.namespaces.at(QStringLiteral("p")), QStringLiteral("urn:one"));
    const OnvifEventNode& x = root->children[1];
    EXPECT_EQ(x.qualifiedName, QStringLiteral("p:x"));
    EXPECT_EQ(x.namespaceURI, QStringLiteral("urn:two"));
    EXPECT_EQ(x.namespaces.at(QStringLiteral("p")), QStringLiteral("urn:two"));
    EXPECT_EQ(root->namespaces.at(QStringLiteral("p")), QStringLiteral("urn:one"));
    EXPECT_EQ(root->text, QStringLiteral("onetwo&"));
    EXPECT_EQ(root->content, (std::vector<OnvifEventXMLContent>{QStringLiteral("one"), qsizetype(0), qsizetype(1),
                                                                  QStringLiteral("two&")}));
    EXPECT_EQ(root->descendants(QStringLiteral("x")).size(), 1u);
    EXPECT_EQ(root->descendants(QStringLiteral("x"), QStringLiteral("urn:one")).size(), 0u);
}
