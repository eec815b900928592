#include "CameraONVIF/OnvifEventNode.h"

#include "CameraONVIF/OnvifNamespace.h"
#include "CameraONVIF/OnvifXML.h"

#include <QStringBuilder>

namespace orlentis {

namespace {

void collect(const OnvifEventNode& node, const QString& localName, const std::optional<QString>& namespaceURI,
             std::vector<const OnvifEventNode*>& out)
{
    for (const OnvifEventNode& child : node.children) {
        if (child.name == localName && (!namespaceURI || child.namespaceURI == *namespaceURI))
            out.push_back(&child);
        collect(child, localName, namespaceURI, out);
    }
}

} // namespace

std::vector<const OnvifEventNode*> OnvifEventNode::descendants(const QString& localName,
                                                               const std::optional<QString>& namespaceURI) const
{
    std::vector<const OnvifEventNode*> out;
    collect(*this, localName, namespaceURI, out);
    return out;
}

EventValue OnvifEventNode::eventValue() const
{
    EventValue::Object attributeValues;
    for (const auto& [key, value] : attributes) {
        QString name = key;
        // The prefix split of attribute and item names: leading colons skipped, the rest split at
        // the first colon that has something after it.
        QStringView rest(key);
        while (rest.startsWith(u':'))
            rest = rest.mid(1);
        const qsizetype colon = rest.indexOf(u':');
        if (colon >= 0 && colon + 1 < rest.size()) {
            const auto found = namespaces.find(rest.left(colon).toString());
            if (found != namespaces.end())
                name = u'{' % found->second % u'}' % rest.mid(colon + 1);
        }
        attributeValues[name] = EventValue(value);
    }
    EventValue::Array childValues;
    childValues.reserve(children.size());
    for (const OnvifEventNode& child : children)
        childValues.push_back(child.eventValue());
    return EventValue(EventValue::Object{
        {QStringLiteral("name"), EventValue(name)},
        {QStringLiteral("namespace"), EventValue(namespaceURI)},
        {QStringLiteral("text"), EventValue(text)},
        {QStringLiteral("attributes"), EventValue(std::move(attributeValues))},
        {QStringLiteral("children"), EventValue(std::move(childValues))},
    });
}

QString OnvifEventNode::xmlString(const std::map<QString, QString>& inheritedNamespaces, bool isReferenceParameter) const
{
    std::map<QString, QString> ownAttributes = attributes;
    std::map<QString, QString> ownNamespaces = namespaces;
    if (isReferenceParameter) {
        ownAttributes[QStringLiteral("wsa:IsReferenceParameter")] = QStringLiteral("true");
        ownNamespaces[QStringLiteral("wsa")] = QString::fromLatin1(OnvifNamespace::kAddressing2005);
    }
    // std::map keeps both sorted by plain string order, the empty prefix first.
    QString out = u'<' % qualifiedName;
    for (const auto& [prefix, uri] : ownNamespaces) {
        const auto inherited = inheritedNamespaces.find(prefix);
        if (inherited != inheritedNamespaces.end() && inherited->second == uri)
            continue;
        out += (prefix.isEmpty() ? QStringLiteral(" xmlns") : QStringLiteral(" xmlns:") % prefix) % QStringLiteral("=\"")
               % OnvifXML::escaped(uri) % u'"';
    }
    for (const auto& [name, value] : ownAttributes)
        out += u' ' % name % QStringLiteral("=\"") % OnvifXML::escaped(value) % u'"';
    out += u'>';
    for (const OnvifEventXMLContent& entry : content) {
        if (const QString* run = std::get_if<QString>(&entry))
            out += OnvifXML::escaped(*run);
        else if (const qsizetype index = std::get<qsizetype>(entry); index >= 0 && index < qsizetype(children.size()))
            out += children[size_t(index)].xmlString(ownNamespaces, false);
    }
    out += QStringLiteral("</") % qualifiedName % u'>';
    return out;
}

} // namespace orlentis
