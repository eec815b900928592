#pragma once

#include "Models/CameraOrientation.h"
#include "Models/CameraSnapshot.h"
#include "NimbraCore/Date.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace orlentis {

// One tile of a group mosaic: its rectangle in the viewport (top-left origin, y down), the
// camera's latest snapshot and how that camera's picture is turned.
struct GroupSnapshotTile {
    QRectF frame;
    std::optional<CameraSnapshot> snapshot;
    CameraOrientation orientation;
};

// Composes the still of a whole mosaic from its tiles' snapshots. Pure: any thread, concurrently.
class GroupSnapshotComposer {
public:
    GroupSnapshotComposer() = delete;

    static constexpr double kMaximumDimension = 640;
    // Tiles whose snapshot is older than this at composition time stay black.
    static constexpr double kMaximumSnapshotAge = 45;

    // Empty when the viewport is unusable, no tile could be drawn or encoding failed.
    static std::optional<CameraSnapshot> compose(const std::vector<GroupSnapshotTile>& tiles, QSizeF viewport,
                                                 nimbra::Date at);
};

} // namespace orlentis
