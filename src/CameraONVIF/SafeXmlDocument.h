#pragma once

#include "CameraONVIF/XmlElement.h"
#include "NimbraCore/ErrorInfo.h"

#include <QByteArrayView>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

struct _xmlDoc;

namespace orlentis {

// The one way the ONVIF code reads XML from a device or the network. Whatever a peer sends, the
// parser never loads or expands anything: a body over the cap, anything but UTF-8, a NUL, or any
// DOCTYPE or ENTITY declaration (also one hidden behind another encoding) is refused before
// libxml2 sees it, and the parser stops should it meet a declaration all the same. CDATA is
// merged into text and blank text nodes are dropped. Copies share the one immutable tree.
class SafeXmlDocument {
public:
    static constexpr qsizetype kSOAPBodyLimit = 4 * 1024 * 1024;
    static constexpr qsizetype kDatagramLimit = 64 * 1024;
    // No element count limit: the byte cap alone bounds the tree.
    static constexpr qsizetype kAnyElementCount = -1;

    struct Error {
        enum class Kind { tooLarge, notUTF8, containsNul, forbiddenDeclaration, malformed, tooManyElements };
        Kind kind = Kind::malformed;
        qsizetype limit = 0;

        // Says what was refused, never what the document held.
        QString description() const;
        nimbra::ErrorInfo errorInfo() const;
        bool operator==(const Error&) const = default;
    };

    // Parsing stops at element maxElements + 1, so a tree never holds more than the limit
    // (a few hundred bytes an element, many times the text they take).
    static std::expected<SafeXmlDocument, Error> parse(QByteArrayView bytes, qsizetype maxBytes = kSOAPBodyLimit,
                                                       qsizetype maxElements = kAnyElementCount);

    // Absent for a document without a root element.
    std::optional<XmlElement> root() const;
    _xmlDoc* document() const { return m_document.get(); }

private:
    explicit SafeXmlDocument(std::shared_ptr<_xmlDoc> document)
        : m_document(std::move(document))
    {
    }

    std::shared_ptr<_xmlDoc> m_document;
};

} // namespace orlentis
