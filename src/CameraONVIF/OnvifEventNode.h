#pragma once

#include <QString>

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace orlentis {

// One run of character data, or the position of a child element in `children`.
using OnvifEventXMLContent = std::variant<QString, qsizetype>;

// An element of an event-service answer with everything the event readers look at: names,
// in-scope namespaces, attributes as written, text and the order of text and children.
struct OnvifEventNode {
    QString name;          // local name
    QString namespaceURI;  // empty when none
    QString qualifiedName; // as written, with its prefix
    std::map<QString, QString> namespaces; // prefix → URI in scope here; "" is the default namespace
    std::map<QString, QString> attributes; // keyed by the name as written
    QString text;
    std::vector<OnvifEventNode> children;
    std::vector<OnvifEventXMLContent> content;

    // Depth-first, pre-order matches below this node (never the node itself); any namespace when absent.
    std::vector<const OnvifEventNode*> descendants(const QString& localName,
                                                   const std::optional<QString>& namespaceURI = std::nullopt) const;

    bool operator==(const OnvifEventNode&) const = default;
};

} // namespace orlentis
