#pragma once

#include "CameraVideo/PixelBuffer.h"

#include <QImage>
#include <QSize>

#include <vector>

struct AVFrame;
struct SwsContext;

namespace orlentis {

// Turns decoded pictures into RGB32 images in one pass: colour conversion with the stream's
// matrix and range, and scaling to the size they are shown at. Keeps its scaler between calls;
// use one converter per thread.
class VideoFrameConverter {
public:
    VideoFrameConverter() = default;
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

    // A null image when the picture's layout cannot be converted.
    QImage convert(const AVFrame& frame, QSize size);
    QImage convert(const PixelBuffer& buffer, QSize size);

    // The largest size of the picture's shape that fits the bounds; the picture's own size
    // when the bounds are empty.
    static QSize fittedSize(QSize picture, QSize bounds);

private:
    QImage convert(int width, int height, int pixelFormat, const std::uint8_t* const planes[4],
                   const int strides[4], int colorSpace, bool fullRange, QSize size);

    QImage reusableImage(QSize size);

    static constexpr std::size_t kRecentImages = 3;

    SwsContext* m_scaler = nullptr;
    std::vector<QImage> m_recent;
    std::vector<std::uint8_t> m_scratch;
};

} // namespace orlentis
