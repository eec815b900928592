#pragma once

#include "CameraONVIF/OnvifEventError.h"
#include "CameraONVIF/OnvifEventNode.h"

#include <QByteArrayView>

#include <expected>

namespace orlentis {

// Reads an event-service answer into an OnvifEventNode tree. The body comes from a camera and is
// bounded: at most 1 MiB, 12,000 elements and 48 levels, so later walks of the tree stay small.
// It goes through SafeXmlDocument, so anything but UTF-8 (whatever the document declares), a NUL
// or a DOCTYPE/ENTITY declaration is refused before the parser runs.
class OnvifEventXMLReader {
public:
    static constexpr qsizetype kMaxBytes = 1024 * 1024;
    static constexpr qsizetype kMaxElements = 12000;
    static constexpr int kMaxDepth = 48;

    static std::expected<OnvifEventNode, OnvifEventError> parse(QByteArrayView body);
};

} // namespace orlentis
