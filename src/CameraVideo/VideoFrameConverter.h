#pragma once

#include "CameraVideo/LatestFrameSlot.h"
#include "CameraVideo/PixelBuffer.h"
#include "CameraVideo/PlanarRgbConverter.h"
#include "CameraVideo/PlaneShrinker.h"
#include "CameraVideo/PlaneStretcher.h"
#include "CameraVideo/VectorWidth.h"

#include <QImage>
#include <QSize>

#include <future>
#include <memory>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace orlentis {

// Turns decoded pictures into RGB32 images: colour conversion with the stream's matrix and
// range, and scaling to the size they are shown at. Keeps its scaler between calls;
// use one converter per thread.
class VideoFrameConverter {
public:
    // `vectors`: the widest vector paths its scaling and conversion use (tests pick narrower ones).
    explicit VideoFrameConverter(VectorWidth vectors = widestVectorWidth());
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

    // A null image when the picture's layout cannot be converted.
    QImage convert(const AVFrame& frame, QSize size);
    QImage convert(const PixelBuffer& buffer, QSize size);

    // Allocates the buffers converting a `picture` of `pixelFormat` (an AVPixelFormat) for a view
    // of `size` will use, and writes them once on a thread of its own, so that the first picture
    // does not wait for fresh memory: every new page is a fault, and a virtual machine makes each
    // one costly. Any other picture later still converts; it only finds nothing ready.
    void prepare(QSize picture, int pixelFormat, QSize size);

    // The largest size of the picture's shape that fits the bounds; the picture's own size
    // when the bounds are empty.
    static QSize fittedSize(QSize picture, QSize bounds);

private:
    // Planes of one picture in a buffer of the converter's.
    struct Planes {
        std::uint8_t* data[4] = {};
        int linesize[4] = {};
        QSize size;
        int format = -1;
    };

    QImage convert(int width, int height, int pixelFormat, const std::uint8_t* const planes[4],
                   const int strides[4], int colorSpace, bool fullRange, int chromaLocation, QSize size);

    QImage reusableImage(QSize size);
    // Keeps the image among the recent ones, which later pictures may write again.
    QImage remember(QImage image);
    // Scales the planes to the target size in their own format and points `shrunk` at the
    // result (held by the converter until the next call); false when this format cannot be
    // written, and the caller converts in one pass.
    // Chroma sited by `chroma` comes out centred on the shrunk luma pairs, where the 4:2:0 conversion
    // puts it; `lumaOnly` leaves the chroma planes unwritten, for a caller that scales them itself.
    bool shrink(int width, int height, int pixelFormat, const std::uint8_t* const planes[4], const int strides[4],
                QSize target, PlaneStretcher::Offset chroma, bool lumaOnly, const std::uint8_t* shrunk[4],
                int shrunkStrides[4]);
    // Scales planar 8-bit planes up to the target, or down a little, and converts them to an image
    // of the target's size, row by row (chroma to every pixel, placed by its siting); a null image
    // when this cannot be done, and the caller converts in one pass.
    QImage stretch(int width, int height, int pixelFormat, const std::uint8_t* const planes[4], const int strides[4],
                   QSize target, PlaneStretcher::Offset chroma, int colorSpace, bool fullRange);
    // Converts the target's rows as the stretchers begun for them give each plane's row, or the
    // luma's from a plane of the target's size when `luma` is given, each row while in cache.
    QImage convertStretchedRows(const std::uint8_t* luma, int lumaStride, QSize target, int colorSpace, bool fullRange);
    PlanarRgbConverter& rgbConverter(int colorSpace, bool fullRange);
    // Whether every plane scales to the target through the plane stretcher.
    static bool canStretch(int pixelFormat, QSize picture, QSize target);
    // Where the chroma samples of an AVChromaLocation sit, for the plane stretcher.
    static PlaneStretcher::Offset chromaOffset(int chromaLocation, int pixelFormat);
    static bool isShrink(QSize picture, QSize target);
    // Copies the last column and row of planes of an odd size into the room allocate() leaves.
    static void padToEven(Planes& planes);
    static bool allocate(Planes& planes, QSize size, int pixelFormat);
    void waitForFirstWrites();
    static bool isPlanar8Bit(int pixelFormat);
    static bool canHalve(int pixelFormat, QSize size, QSize target);
    // Chroma moved by `chroma` (quarters of a sample each way) is averaged over areas moved as much.
    void halve(int pixelFormat, QSize size, const std::uint8_t* const planes[4], const int strides[4], Planes& halved,
               PlaneStretcher::Offset chroma);
    void halveSited(const std::uint8_t* plane, int stride, int width, int height, std::uint8_t* out, int outStride,
                    PlaneStretcher::Offset offset);
    void halveRow(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out, int width) const;

    // Enough for the pictures waiting to be painted, the one on screen and the one being written.
    static constexpr std::size_t kRecentImages = LatestFrameSlot::kMaximumWaiting + 2;

    VectorWidth m_vectors;
    SwsContext* m_scaler = nullptr;
    SwsContext* m_shrinker = nullptr;
    Planes m_shrunk;
    Planes m_halved[2];
    PlaneShrinker m_planeShrinkers[3];
    PlaneStretcher m_planeStretchers[3];
    // One row of each plane from the stretchers, on its way to RGB.
    std::vector<std::uint8_t> m_stretchedRows[3];
    std::unique_ptr<PlanarRgbConverter> m_rgb;
    int m_rgbMatrix = -1;
    bool m_rgbFullRange = false;
    std::vector<QImage> m_recent;
    std::vector<std::uint8_t> m_scratch;
    // One row of a sited halving's weighted sums down, an edge sample beyond each end.
    std::vector<std::uint16_t> m_sitedRow;
    // The first writes of what prepare() allocated, under way.
    std::future<void> m_firstWrites;
};

} // namespace orlentis
