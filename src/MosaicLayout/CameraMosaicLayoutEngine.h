#pragma once

#include "Models/CameraGroupRecord.h"
#include "MosaicLayout/CameraMosaicLayoutResult.h"

#include <QList>
#include <QSizeF>

namespace orlentis {

// Places a group's tiles in equal-width columns, top-down in item order, each tile in the lowest
// place its span offers (skyline packing). Every edge sits on the device pixel grid, and edges that
// meet before rounding still meet after it, so tiles never overlap. Pure and deterministic.
class CameraMosaicLayoutEngine {
public:
    static constexpr int maximumScale = 10;

    static CameraMosaicLayoutResult layout(const QList<CameraMosaicLayoutItem>& items, const QSizeF& size,
                                           CameraGroupLayoutMode mode, int groupScale, double displayScale);

    CameraMosaicLayoutEngine() = delete;
};

} // namespace orlentis
