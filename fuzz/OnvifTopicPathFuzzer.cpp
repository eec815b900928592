#include "CameraONVIF/OnvifEventNotification.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace orlentis;

// A topic expression and a qualified name, with prefixes declared by the first line of the input
// ("p=uri p2=uri2 =default"): a path is never empty and every level has a namespace.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = text.indexOf(u'\n');
    std::map<QString, QString> namespaces;
    for (const QString& declaration : text.left(newline < 0 ? 0 : newline).split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype equals = declaration.indexOf(u'=');
        if (equals >= 0)
            namespaces[declaration.left(equals)] = declaration.mid(equals + 1);
    }
    const QString expression = newline < 0 ? text : text.mid(newline + 1);
    if (const auto path = parseTopicPath(expression, namespaces)) {
        if (path->empty())
            __builtin_trap();
        for (const OnvifTopicPathElement& level : *path) {
            if (level.namespaceURI.isEmpty() || level.name.isEmpty() || level.name.contains(u':'))
                __builtin_trap();
        }
        (void)eventTypeID(*path);
    }
    (void)resolveQualifiedName(expression, namespaces, true);
    (void)resolveQualifiedName(expression, namespaces, false);
    return 0;
}
