#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

struct _xmlNode;

namespace orlentis {

// An element of a parsed or built libxml2 tree, queried by local name whatever its namespace or
// prefix: devices disagree on prefixes and default namespaces, so only local names count. A view,
// not an owner: it lives no longer than its document.
class XmlElement {
public:
    explicit XmlElement(_xmlNode* node)
        : m_node(node)
    {
    }

    _xmlNode* node() const { return m_node; }
    QString localName() const;
    std::optional<QString> namespaceURI() const;

    // Every descendant element (not this one) with that local name, in document order; nested
    // matches are all returned, outer first.
    QList<XmlElement> elements(QStringView localName) const;
    std::optional<XmlElement> firstElement(QStringView localName) const;
    // All text below the first such element, untrimmed; empty for an element without text,
    // absent when there is no such element.
    std::optional<QString> stringValue(QStringView localName) const;
    // All text below this element, untrimmed.
    QString text() const;
    // An attribute by its plain name, in no namespace or any.
    std::optional<QString> attribute(QStringView name) const;
    // The direct child elements, in document order.
    QList<XmlElement> children() const;

    bool operator==(const XmlElement&) const = default;

private:
    _xmlNode* m_node;
};

} // namespace orlentis
