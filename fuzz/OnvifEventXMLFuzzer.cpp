#include "CameraONVIF/OnvifEventXMLReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>

using namespace orlentis;

// An event-service answer through the event XML reader: whatever the body, the tree stays within
// the element and depth limits, and a refused declaration never yields a tree.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto tree = OnvifEventXMLReader::parse(bytes);
    if (!tree)
        return 0;
    const QByteArray upper = bytes.toByteArray().toUpper();
    if (bytes.contains('\0') || upper.contains("<!DOCTYPE") || upper.contains("<!ENTITY"))
        __builtin_trap();
    qsizetype elements = 0;
    std::function<void(const OnvifEventNode&, int)> walk = [&](const OnvifEventNode& node, int depth) {
        if (depth > OnvifEventXMLReader::kMaxDepth)
            __builtin_trap();
        ++elements;
        qsizetype next = 0;
        for (const auto& entry : node.content)
            if (const auto* index = std::get_if<qsizetype>(&entry); index && *index != next++)
                __builtin_trap();
        if (next != qsizetype(node.children.size()))
            __builtin_trap();
        for (const auto& child : node.children)
            walk(child, depth + 1);
    };
    walk(*tree, 1);
    if (elements > OnvifEventXMLReader::kMaxElements)
        __builtin_trap();
    (void)tree->descendants(QStringLiteral("Fault"), QStringLiteral("http://www.w3.org/2003/05/soap-envelope"));
    return 0;
}
