#pragma once

#include "Models/CameraSnapshot.h"
#include "NimbraCore/Date.h"

#include <QImage>

#include <optional>

namespace orlentis {

// A stored or probed frame decoded and ready to draw.
struct LibraryCameraSnapshot {
    // Larger pictures are refused before any pixel is allocated.
    static constexpr int kMaximumSide = 8192;
    static constexpr int kAllocationLimitMiB = 256;

    QImage image;
    nimbra::Date capturedAt;

    // Decodes JPEG data only, fully, on the calling thread (never the GUI thread). Anything that
    // is no JPEG, too large or corrupt yields nothing.
    static std::optional<LibraryCameraSnapshot> decode(const std::optional<CameraSnapshot>& snapshot);
};

} // namespace orlentis
