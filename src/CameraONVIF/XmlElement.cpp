#include "CameraONVIF/XmlElement.h"

#include <libxml/tree.h>

namespace orlentis {

namespace {

QString fromXml(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

bool hasLocalName(const xmlNode* node, const QByteArray& name)
{
    return node->type == XML_ELEMENT_NODE && node->name
           && qstrcmp(reinterpret_cast<const char*>(node->name), name.constData()) == 0;
}

// Depth-first in document order, without recursion: a hostile document cannot exhaust the stack.
template <typename Visit>
void forEachDescendant(xmlNode* root, Visit visit)
{
    xmlNode* node = root->children;
    while (node && node != root) {
        if (node->type == XML_ELEMENT_NODE) {
            if (!visit(node))
                return;
        }
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node && node != root && !node->next)
            node = node->parent;
        if (!node || node == root)
            return;
        node = node->next;
    }
}

} // namespace

QString XmlElement::localName() const
{
    return fromXml(m_node->name);
}

std::optional<QString> XmlElement::namespaceURI() const
{
    if (!m_node->ns || !m_node->ns->href)
        return std::nullopt;
    return fromXml(m_node->ns->href);
}

QList<XmlElement> XmlElement::elements(QStringView localName) const
{
    QList<XmlElement> found;
    const QByteArray name = localName.toUtf8();
    forEachDescendant(m_node, [&](xmlNode* node) {
        if (hasLocalName(node, name))
            found.append(XmlElement(node));
        return true;
    });
    return found;
}

std::optional<XmlElement> XmlElement::firstElement(QStringView localName) const
{
    std::optional<XmlElement> found;
    const QByteArray name = localName.toUtf8();
    forEachDescendant(m_node, [&](xmlNode* node) {
        if (!hasLocalName(node, name))
            return true;
        found = XmlElement(node);
        return false;
    });
    return found;
}

std::optional<QString> XmlElement::stringValue(QStringView localName) const
{
    const auto element = firstElement(localName);
    if (!element)
        return std::nullopt;
    return element->text();
}

QString XmlElement::text() const
{
    xmlChar* content = xmlNodeGetContent(m_node);
    QString text = fromXml(content);
    xmlFree(content);
    return text;
}

std::optional<QString> XmlElement::attribute(QStringView name) const
{
    const QByteArray key = name.toUtf8();
    for (xmlAttr* attribute = m_node->properties; attribute; attribute = attribute->next) {
        if (!attribute->name || qstrcmp(reinterpret_cast<const char*>(attribute->name), key.constData()) != 0)
            continue;
        xmlChar* value = xmlNodeListGetString(m_node->doc, attribute->children, 1);
        QString text = fromXml(value);
        xmlFree(value);
        return text;
    }
    return std::nullopt;
}

QList<XmlElement> XmlElement::children() const
{
    QList<XmlElement> list;
    for (xmlNode* child = m_node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            list.append(XmlElement(child));
    }
    return list;
}

} // namespace orlentis
