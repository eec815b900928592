#pragma once

#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/LiveVideoFrame.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace orlentis::test {

// A clip as a live source would deliver it: the stream's format and its access units in the
// length-prefixed (H.264, H.265) or temporal-unit (AV1) form.
struct DemuxedClip {
    LiveVideoFormat format;
    std::vector<LiveVideoFrame> frames;
};

// Four flat quadrants, top-left to bottom-right; grey clips use four grey levels.
inline constexpr std::array<QRgb, 4> kColourQuadrants = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
inline constexpr std::array<QRgb, 4> kGreyQuadrants = {0x000000, 0xFFFFFF, 0x404040, 0xC0C0C0};

struct ClipSpec {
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
std::optional<QString> makeQuadrantClip(const QString& folder, const ClipSpec& spec);
// Reads an MP4 with libavformat into the live form.
std::optional<DemuxedClip> demux(const QString& path);

// The colours at the centres of the four quadrants of an image.
std::array<QRgb, 4> quadrantColours(const QImage& image);
// Largest per-channel difference.
int colourDistance(QRgb a, QRgb b);

} // namespace orlentis::test
