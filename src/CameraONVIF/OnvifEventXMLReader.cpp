#include "CameraONVIF/OnvifEventXMLReader.h"

#include "CameraONVIF/SafeXmlDocument.h"

#include <libxml/tree.h>

namespace orlentis {

namespace {

QString text(const xmlChar* value)
{
    return value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
}

class TreeBuilder {
public:
    std::optional<OnvifEventError> failure;

    OnvifEventNode build(xmlNodePtr element, const std::map<QString, QString>& inherited, int depth)
    {
        OnvifEventNode node;
        if (++m_count > OnvifEventXMLReader::kMaxElements || depth > OnvifEventXMLReader::kMaxDepth) {
            failure = OnvifEventError::oversizedResponse;
            return node;
        }
        node.name = text(element->name);
        node.namespaceURI = element->ns ? text(element->ns->href) : QString();
        const QString prefix = element->ns && element->ns->prefix ? text(element->ns->prefix) : QString();
        node.qualifiedName = prefix.isEmpty() ? node.name : prefix + u':' + node.name;
        node.namespaces = inherited;
        for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next)
            node.namespaces[text(ns->prefix)] = text(ns->href);
        for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
            QString name = text(attribute->name);
            if (attribute->ns && attribute->ns->prefix)
                name = text(attribute->ns->prefix) + u':' + name;
            xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
            node.attributes[name] = text(value);
            xmlFree(value);
        }
        for (xmlNodePtr child = element->children; child && !failure; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                OnvifEventNode built = build(child, node.namespaces, depth + 1);
                node.content.emplace_back(qsizetype(node.children.size()));
                node.children.push_back(std::move(built));
            } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                const QString run = text(child->content);
                node.text += run;
                node.content.emplace_back(run);
            }
        }
        return node;
    }

private:
    qsizetype m_count = 0;
};

} // namespace

std::expected<OnvifEventNode, OnvifEventError> OnvifEventXMLReader::parse(QByteArrayView body)
{
    if (body.size() > kMaxBytes)
        return std::unexpected(OnvifEventError::oversizedResponse);
    const auto document = SafeXmlDocument::parse(body, kMaxBytes);
    if (!document)
        return std::unexpected(OnvifEventError::invalidXML);
    const auto root = document->root();
    if (!root)
        return std::unexpected(OnvifEventError::invalidXML);
    TreeBuilder builder;
    OnvifEventNode tree = builder.build(root->node(), {}, 1);
    if (builder.failure)
        return std::unexpected(*builder.failure);
    return tree;
}

} // namespace orlentis
