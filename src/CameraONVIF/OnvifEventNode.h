#pragma once

#include "Models/EventValue.h"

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

    // {"name", "namespace", "text", "attributes", "children"}; prefixed attribute names resolved
    // where the prefix is in scope.
    EventValue eventValue() const;

    // The element as XML text, declaring every in-scope namespace that `inheritedNamespaces` does
    // not already bind the same way. Texts are written as they were read, escaped once. As a
    // reference parameter it carries wsa:IsReferenceParameter="true" with wsa bound to WS-Addressing 1.0.
    QString xmlString(const std::map<QString, QString>& inheritedNamespaces = {},
                      bool isReferenceParameter = false) const;

    bool operator==(const OnvifEventNode&) const = default;
};

} // namespace orlentis
