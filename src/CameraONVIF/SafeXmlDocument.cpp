#include "CameraONVIF/SafeXmlDocument.h"

#include <QByteArray>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace orlentis {

namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR
                              | XML_PARSE_NOWARNING;

bool containsIgnoringCase(QByteArrayView haystack, QByteArrayView needle)
{
    if (needle.size() > haystack.size())
        return false;
    for (qsizetype i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (haystack[i] != '<')
            continue;
        if (qstrnicmp(haystack.data() + i, needle.data(), needle.size()) == 0)
            return true;
    }
    return false;
}

// The encoding named by a leading XML declaration, if any.
std::optional<QByteArray> declaredEncoding(QByteArrayView bytes)
{
    QByteArrayView text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    if (!text.startsWith("<?xml"))
        return std::nullopt;
    const qsizetype end = text.indexOf("?>");
    const QByteArray declaration = (end < 0 ? text : text.first(end)).toByteArray();
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return std::nullopt;
    qsizetype i = at + 8;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '=' || declaration[i] == '\t'))
        ++i;
    if (i >= declaration.size())
        return QByteArray();
    const char quote = declaration[i];
    const qsizetype close = declaration.indexOf(quote, i + 1);
    return close < 0 ? QByteArray() : declaration.mid(i + 1, close - i - 1);
}

struct ParseGuard {
    bool refusedDeclaration = false;
    qsizetype maxElements = SafeXmlDocument::kAnyElementCount;
    qsizetype elements = 0;
    bool tooManyElements = false;
};

void refuseDeclaration(void* context)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<ParseGuard*>(parser->_private)->refusedDeclaration = true;
    xmlStopParser(parser);
}

void refuseInternalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    refuseDeclaration(context);
}

void refuseEntity(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    refuseDeclaration(context);
}

void countElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
                  const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    auto* guard = static_cast<ParseGuard*>(parser->_private);
    if (++guard->elements > guard->maxElements) {
        guard->tooManyElements = true;
        xmlStopParser(parser);
        return;
    }
    xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                          attributes);
}

} // namespace

QString SafeXmlDocument::Error::description() const
{
    switch (kind) {
    case Kind::tooLarge:
        return QStringLiteral("The XML document is larger than %1 bytes.").arg(limit);
    case Kind::notUTF8:
        return QStringLiteral("The XML document is not UTF-8 text.");
    case Kind::containsNul:
        return QStringLiteral("The XML document contains a NUL character.");
    case Kind::forbiddenDeclaration:
        return QStringLiteral("The XML document declares a document type or an entity, which is not accepted.");
    case Kind::malformed:
        return QStringLiteral("The XML document is not well-formed.");
    case Kind::tooManyElements:
        return QStringLiteral("The XML document has more than %1 elements.").arg(limit);
    }
    return {};
}

nimbra::ErrorInfo SafeXmlDocument::Error::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraONVIF.SafeXmlDocument.Error");
    info.domain = QStringLiteral("CameraONVIF.SafeXmlDocument");
    info.code = static_cast<std::int64_t>(kind);
    info.localizedDescription = description();
    info.safeLogText = description();
    return info;
}

std::expected<SafeXmlDocument, SafeXmlDocument::Error> SafeXmlDocument::parse(QByteArrayView bytes,
                                                                              qsizetype maxBytes, qsizetype maxElements)
{
    if (bytes.size() > maxBytes)
        return std::unexpected(Error{Error::Kind::tooLarge, maxBytes});
    if (bytes.contains('\0'))
        return std::unexpected(Error{Error::Kind::containsNul});
    if (!QByteArray::fromRawData(bytes.data(), bytes.size()).isValidUtf8())
        return std::unexpected(Error{Error::Kind::notUTF8});
    if (const auto encoding = declaredEncoding(bytes);
        encoding && encoding->compare("UTF-8", Qt::CaseInsensitive) != 0
        && encoding->compare("UTF8", Qt::CaseInsensitive) != 0) {
        return std::unexpected(Error{Error::Kind::notUTF8});
    }
    if (containsIgnoringCase(bytes, "<!DOCTYPE") || containsIgnoringCase(bytes, "<!ENTITY"))
        return std::unexpected(Error{Error::Kind::forbiddenDeclaration});

    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser)
        return std::unexpected(Error{Error::Kind::malformed});
    ParseGuard guard;
    parser->_private = &guard;
    parser->sax->internalSubset = refuseInternalSubset;
    parser->sax->externalSubset = refuseInternalSubset;
    parser->sax->entityDecl = refuseEntity;
    if (maxElements != kAnyElementCount) {
        guard.maxElements = maxElements;
        parser->sax->startElementNs = countElement;
    }
    // The encoding is forced: a declaration cannot switch the parser to UTF-16 or UTF-7.
    xmlDocPtr document = xmlCtxtReadMemory(parser, bytes.data(), int(bytes.size()), nullptr, "UTF-8", kParseOptions);
    const bool wellFormed = parser->wellFormed != 0;
    xmlFreeParserCtxt(parser);
    std::shared_ptr<_xmlDoc> owned(document, [](xmlDocPtr doc) {
        if (doc)
            xmlFreeDoc(doc);
    });
    if (guard.tooManyElements)
        return std::unexpected(Error{Error::Kind::tooManyElements, maxElements});
    if (guard.refusedDeclaration || (document && (document->intSubset || document->extSubset)))
        return std::unexpected(Error{Error::Kind::forbiddenDeclaration});
    if (!document || !wellFormed)
        return std::unexpected(Error{Error::Kind::malformed});
    return SafeXmlDocument(std::move(owned));
}

std::optional<XmlElement> SafeXmlDocument::root() const
{
    xmlNodePtr root = xmlDocGetRootElement(m_document.get());
    if (!root)
        return std::nullopt;
    return XmlElement(root);
}

} // namespace orlentis
