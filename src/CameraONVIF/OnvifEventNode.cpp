#include "CameraONVIF/OnvifEventNode.h"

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

} // namespace orlentis
