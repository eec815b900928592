#pragma once

#include "CameraVideo/VectorWidth.h"
#include "ClipDemuxer.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace orlentis::test {

// Four flat quadrants, top-left to bottom-right; grey clips use four grey levels.
inline constexpr std::array<QRgb, 4> kColourQuadrants = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
inline constexpr std::array<QRgb, 4> kGreyQuadrants = {0x000000, 0xFFFFFF, 0x404040, 0xC0C0C0};

struct ClipRecipe {
    QString name;
    QString pixelFormat;    // ffmpeg -pix_fmt after conversion, e.g. "yuv420p10le"
    QStringList encoder;    // codec arguments
    bool grey = false;
    int width = 320;
    int height = 240;
    int seconds = 2;
};

// Encodes the quadrant pattern with ffmpeg into `folder`; empty on failure (the reason is
// written to the test log).
std::optional<QString> makeQuadrantClip(const QString& folder, const ClipRecipe& recipe);

// The colours at the centres of the four quadrants of an image.
std::array<QRgb, 4> quadrantColours(const QImage& image);
// Largest per-channel difference.
int colourDistance(QRgb a, QRgb b);

// The vector widths this processor runs, narrowest (the plain loops) first.
std::vector<VectorWidth> runnableVectorWidths();

} // namespace orlentis::test
