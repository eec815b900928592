#include "CameraVideo/VideoFrameConverter.h"

#include "CameraVideo/PlaneShrinker.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orlentis {

namespace {

constexpr std::size_t kRowAlignment = 64;

#if defined(__x86_64__)
// Twice the width of the baseline path, where the processor has it (the build targets plain x86-64).
__attribute__((target("avx2"))) void halveRowWide(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out,
                                                  int width, int& done)
{
    // 32 outputs from 64 bytes of each row: each byte pair summed by one multiply-add, rounded.
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i two = _mm256_set1_epi16(2);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i topLow = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 2 * x)), ones);
        const __m256i bottomLow = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 2 * x)), ones);
        const __m256i topHigh = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 2 * x + 32)), ones);
        const __m256i bottomHigh = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 2 * x + 32)), ones);
        const __m256i low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(topLow, bottomLow), two), 2);
        const __m256i high = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(topHigh, bottomHigh), two), 2);
        // packus works per 128-bit lane: put the four 64-bit quarters back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
    }
    done = x;
}

// Chroma sited left (H.264's and H.265's 4:2:0), halved: each output averages the 2x2 area moved a
// quarter of a sample right, 3 4 1 eighths across the three columns it touches of both rows. 32
// outputs from x: column pairs weighted 3 and 4 by one multiply-add, the third column (weight one)
// the low byte of each 16-bit lane from two samples on; both rows' sums within 16 bits (at most
// 4080), rounded over 16.
__attribute__((target("avx2"))) inline void halveLeftSitedBlock(const std::uint8_t* top, const std::uint8_t* bottom,
                                                               std::uint8_t* out, int x)
{
    const __m256i pairWeights = _mm256_set1_epi16(std::int16_t(3 | (4 << 8)));
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i eight = _mm256_set1_epi16(8);
    const auto sums = [&](int at) __attribute__((target("avx2"))) {
        const __m256i pairs = _mm256_add_epi16(
            _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + at)), pairWeights),
            _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + at)), pairWeights));
        const __m256i lasts = _mm256_add_epi16(
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + at + 2)), lowBytes),
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + at + 2)), lowBytes));
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(pairs, lasts), eight), 4);
    };
    const __m256i low = sums(2 * x), high = sums(2 * x + 32);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
}

// Every output of a row but the last, whose third column lies past the row (the caller's): the
// blocks whose reads stay inside the row, then one more ending just before the last, overlapping.
__attribute__((target("avx2"))) int halveLeftSitedRowWide(const std::uint8_t* top, const std::uint8_t* bottom,
                                                          std::uint8_t* out, int sourceWidth)
{
    const int outputs = sourceWidth / 2;
    if (outputs < 33)
        return 0;
    int x = 0;
    for (; 2 * x + 66 <= sourceWidth; x += 32)
        halveLeftSitedBlock(top, bottom, out, x);
    if (x < outputs - 1)
        halveLeftSitedBlock(top, bottom, out, outputs - 33);
    return outputs - 1;
}

#endif

// Rounded up to whole pairs of samples each way: swscale converts planes to RGB unscaled, its fast
// path, only at an even height (at an odd one it runs its scaling filters at 1:1, several times the
// cost). Planes scaled here and the images they are converted into have room for that one more row
// and column, a copy of the last, which the image does not show.
QSize evenSize(QSize size)
{
    return QSize((size.width() + 1) & ~1, (size.height() + 1) & ~1);
}

// The 32-bit rows swscale writes fastest into, with room for an even size; the image frees them.
QImage makeImage(QSize size)
{
    const QSize room = evenSize(size);
    const qsizetype bytesPerLine = (qsizetype(room.width()) * 4 + qsizetype(kRowAlignment) - 1) & ~qsizetype(kRowAlignment - 1);
    void* data = std::aligned_alloc(kRowAlignment, std::size_t(bytesPerLine) * std::size_t(room.height()));
    if (!data)
        return {};
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, QImage::Format_RGB32,
                  [](void* memory) { std::free(memory); }, data);
}

// Tagged matrix first; untagged streams follow the broadcast habit: 601 up to SD, 709 above.
int colorSpaceFor(std::optional<VideoYCbCrMatrix> matrix, int height)
{
    if (matrix) {
        switch (*matrix) {
        case VideoYCbCrMatrix::itu709: return SWS_CS_ITU709;
        case VideoYCbCrMatrix::itu601: return SWS_CS_ITU601;
        case VideoYCbCrMatrix::itu2020: return SWS_CS_BT2020;
        }
    }
    return height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}

std::optional<VideoYCbCrMatrix> matrixOf(const AVFrame& frame)
{
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709: return VideoYCbCrMatrix::itu709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_SMPTE240M: return VideoYCbCrMatrix::itu601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return VideoYCbCrMatrix::itu2020;
    default: return std::nullopt;
    }
}

bool isLegacyFullRangeFormat(int format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P
        || format == AV_PIX_FMT_YUVJ440P;
}

// The same layout without the legacy full-range tag (the range travels separately): swscale
// warns about every scaler made for the tagged ones.
int plainRangeFormat(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: return format;
    }
}

} // namespace

QImage VideoFrameConverter::reusableImage(QSize size)
{
    // An image only this converter still holds (the slot has moved on and no painter keeps it)
    // is written again: a fresh 1080p image would fault in 8 MB of new pages every frame.
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
        if (it->size() == size && it->isDetached()) {
            QImage image = std::move(*it);
            m_recent.erase(it);
            return image;
        }
    }
    return makeImage(size);
}

VideoFrameConverter::VideoFrameConverter(VectorWidth vectors)
    : m_vectors(vectors)
    , m_planeShrinkers{PlaneShrinker(vectors), PlaneShrinker(vectors), PlaneShrinker(vectors)}
    , m_planeStretchers{PlaneStretcher(vectors), PlaneStretcher(vectors), PlaneStretcher(vectors)}
{
}

VideoFrameConverter::~VideoFrameConverter()
{
    waitForFirstWrites();
    // A converter that never converted leaves FFmpeg unloaded.
    if (m_scaler)
        sws_freeContext(m_scaler);
    if (m_shrinker)
        sws_freeContext(m_shrinker);
    for (auto* buffer : {&m_shrunk.data[0], &m_halved[0].data[0], &m_halved[1].data[0]}) {
        if (*buffer)
            av_freep(buffer);
    }
}

QSize VideoFrameConverter::fittedSize(QSize picture, QSize bounds)
{
    if (picture.isEmpty())
        return {};
    if (bounds.isEmpty())
        return picture;
    QSize fitted = picture.scaled(bounds, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

void VideoFrameConverter::prepare(QSize picture, int pixelFormat, QSize size)
{
    const QSize target = fittedSize(picture, size);
    const int format = plainRangeFormat(pixelFormat);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(format));
    if (target.isEmpty() || !descriptor || !sws_isSupportedInput(AVPixelFormat(pixelFormat)))
        return;
    waitForFirstWrites();
    std::vector<std::pair<std::uint8_t*, std::size_t>> fresh;
    // Every row of every plane, up to the last plane's end: the planes share one allocation.
    const auto note = [&](const Planes& planes) {
        std::uint8_t* end = planes.data[0];
        for (int plane = 0; plane < 4 && planes.data[plane]; ++plane) {
            const int shift = plane == 0 || plane == 3 ? 0 : descriptor->log2_chroma_h;
            const int rows = -((-planes.size.height()) >> shift);
            end = std::max(end, planes.data[plane] + std::ptrdiff_t(planes.linesize[plane]) * rows);
        }
        fresh.emplace_back(planes.data[0], std::size_t(end - planes.data[0]));
    };
    // The buffers shrink() writes, in the same order and sizes.
    QSize converted = picture;
    if (target != picture && canStretch(format, picture, target)) {
        // Stretched and converted here row by row, not by swscale: only the image is written whole.
        converted = target;
    } else if (isShrink(picture, target) && isPlanar8Bit(format)) {
        QSize halved = picture;
        for (int round = 0; canHalve(format, halved, target); ++round) {
            if (!allocate(m_halved[round % 2], halved / 2, format))
                break;
            halved /= 2;
        }
        if (halved != target)
            allocate(m_shrunk, target, format);
        // Noted once all are allocated: a third halving reallocates the first's buffer.
        for (const Planes* planes : {&m_halved[0], &m_halved[1], &m_shrunk}) {
            if (planes->data[0] && planes->format == format)
                note(*planes);
        }
        converted = evenSize(target);
    }
    const QSize written = converted == picture ? target : converted;
    if (SwsContext* scaler = sws_getCachedContext(m_scaler, converted.width(), converted.height(), AVPixelFormat(format),
                                                  written.width(), written.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                                  nullptr, nullptr, nullptr)) {
        m_scaler = scaler;
    }
    if (std::ranges::none_of(m_recent, [&](const QImage& image) { return image.size() == target; })) {
        QImage image = makeImage(target);
        if (!image.isNull()) {
            fresh.emplace_back(image.bits(), std::size_t(image.sizeInBytes()));
            m_recent.push_back(std::move(image));
        }
    }
    // Written on a thread of their own: the caller's thread may have a key frame to decode
    // meanwhile. The next conversion waits for them.
    m_firstWrites = std::async(std::launch::async, [fresh = std::move(fresh)] {
        for (const auto& [bytes, length] : fresh)
            std::memset(bytes, 0, length);
    });
}

void VideoFrameConverter::waitForFirstWrites()
{
    if (m_firstWrites.valid())
        m_firstWrites.get();
}

QImage VideoFrameConverter::convert(const AVFrame& frame, QSize size)
{
    const std::uint8_t* planes[4] = {frame.data[0], frame.data[1], frame.data[2], frame.data[3]};
    const int strides[4] = {frame.linesize[0], frame.linesize[1], frame.linesize[2], frame.linesize[3]};
    const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG || isLegacyFullRangeFormat(frame.format);
    return convert(frame.width, frame.height, frame.format, planes, strides,
                   colorSpaceFor(matrixOf(frame), frame.height), fullRange, frame.chroma_location, size);
}

QImage VideoFrameConverter::convert(const PixelBuffer& buffer, QSize size)
{
    const bool tenBit = PixelFormat::isTenBit(buffer.pixelFormat);
    const int shiftX = PixelFormat::chromaShiftX(buffer.pixelFormat);
    const int shiftY = PixelFormat::chromaShiftY(buffer.pixelFormat);
    const std::uint8_t* planes[4] = {buffer.planes[0], buffer.planes[1], nullptr, nullptr};
    int strides[4] = {int(buffer.bytesPerRow[0]), int(buffer.bytesPerRow[1]), 0, 0};
    int format = AV_PIX_FMT_NONE;
    if (tenBit) {
        // The 10-bit layouts are the P0xx family: 16-bit samples, value in the top bits.
        format = shiftY ? AV_PIX_FMT_P010LE : shiftX ? AV_PIX_FMT_P210LE : AV_PIX_FMT_P410LE;
    } else if (shiftY) {
        format = AV_PIX_FMT_NV12;
    } else if (!shiftX) {
        format = AV_PIX_FMT_NV24;
    } else {
        // swscale reads no bi-planar 8-bit 4:2:2: split the chroma pairs into two planes.
        const int chromaWidth = buffer.chromaWidth();
        const int chromaHeight = buffer.chromaHeight();
        const std::size_t planeBytes = std::size_t(chromaWidth) * std::size_t(chromaHeight);
        m_scratch.resize(2 * planeBytes);
        std::uint8_t* cb = m_scratch.data();
        std::uint8_t* cr = cb + planeBytes;
        for (int y = 0; y < chromaHeight; ++y) {
            const std::uint8_t* pairs = buffer.planes[1] + y * buffer.bytesPerRow[1];
            for (int x = 0; x < chromaWidth; ++x) {
                cb[y * chromaWidth + x] = pairs[2 * x];
                cr[y * chromaWidth + x] = pairs[2 * x + 1];
            }
        }
        planes[1] = cb;
        planes[2] = cr;
        strides[1] = strides[2] = chromaWidth;
        format = AV_PIX_FMT_YUV422P;
    }
    return convert(buffer.width, buffer.height, format, planes, strides,
                   colorSpaceFor(buffer.colorTags.matrix, buffer.height), PixelFormat::isFullRange(buffer.pixelFormat),
                   AVCHROMA_LOC_UNSPECIFIED, size);
}

QImage VideoFrameConverter::convert(int width, int height, int pixelFormat, const std::uint8_t* const planes[4],
                                    const int strides[4], int colorSpace, bool fullRange, int chromaLocation, QSize size)
{
    waitForFirstWrites();
    if (width <= 0 || height <= 0 || !sws_isSupportedInput(AVPixelFormat(pixelFormat)))
        return {};
    const QSize target = fittedSize(QSize(width, height), size);
    const std::uint8_t* sourcePlanes[4] = {planes[0], planes[1], planes[2], planes[3]};
    int sourceStrides[4] = {strides[0], strides[1], strides[2], strides[3]};
    int sourceFormat = plainRangeFormat(pixelFormat);
    // The planes' size as converted, and the RGB size written: the shown size, or (planes scaled
    // here) that size made even, whose extra row and column the image leaves out.
    QSize converted(width, height);
    QSize written = target;
    // Shrinking or enlarging while converting to RGB is swscale's slow path (about three times the
    // cost of scaling the planes and converting the scaled picture unscaled); a mosaic shrinks every frame.
    const QSize scaled = isPlanar8Bit(sourceFormat) ? evenSize(target) : target;
    if (target != converted && canStretch(sourceFormat, converted, target)) {
        if (QImage image = stretch(width, height, sourceFormat, planes, strides, target,
                                   chromaOffset(chromaLocation, pixelFormat), colorSpace, fullRange);
            !image.isNull()) {
            return image;
        }
    }
    if (isShrink(converted, target)) {
        const PlaneStretcher::Offset sited = chromaOffset(chromaLocation, pixelFormat);
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(sourceFormat));
        const auto samples = [](int length, int shift) { return -((-length) >> shift); };
        // A picture shown at more than half its size keeps its chroma's detail: chroma goes to every
        // pixel rather than each sample to two as it is. Its planes then have fewer samples than the
        // picture has pixels, so they are stretched straight from the source, placed as sited; shrunk
        // with the luma first they would lose a third of their detail at 2/3. Row by row beside the
        // shrunk luma's rows, each converted while in cache: two chroma planes of the shown size
        // written and read back cost more than the stretch itself. A mosaic's tiles, a half or less,
        // keep the cheaper conversion.
        const bool perPixel = 2 * target.width() > width && 2 * target.height() > height
            && sourceFormat != AV_PIX_FMT_YUV444P && isPlanar8Bit(sourceFormat);
        const bool chromaFromSource = perPixel
            && PlaneStretcher::canStretch(samples(width, descriptor->log2_chroma_w), target.width())
            && PlaneStretcher::canStretch(samples(height, descriptor->log2_chroma_h), target.height());
        if (shrink(width, height, sourceFormat, planes, strides, target, sited, chromaFromSource, sourcePlanes,
                   sourceStrides)) {
            if (perPixel) {
                const int shiftX = descriptor->log2_chroma_w, shiftY = descriptor->log2_chroma_h;
                for (int plane = 1; plane < 3; ++plane) {
                    // Shrunk chroma (4:2:2 shown below 4/5 of its height) is centred already.
                    const bool begun = chromaFromSource
                        ? m_planeStretchers[plane].begin(planes[plane], strides[plane], samples(width, shiftX),
                                                         samples(height, shiftY), target.width(), target.height(),
                                                         {shiftX ? sited.across : 0, shiftY ? sited.down : 0})
                        : m_planeStretchers[plane].begin(sourcePlanes[plane], sourceStrides[plane],
                                                         samples(target.width(), shiftX), samples(target.height(), shiftY),
                                                         target.width(), target.height());
                    // The shrunk planes' chroma may be unwritten: nothing to fall back on.
                    if (!begun)
                        return {};
                }
                return convertStretchedRows(sourcePlanes[0], sourceStrides[0], target, colorSpace, fullRange);
            }
            converted = written = scaled;
        }
    }
    SwsContext* scaler = sws_getCachedContext(m_scaler, converted.width(), converted.height(), AVPixelFormat(sourceFormat),
                                              written.width(), written.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                              nullptr, nullptr);
    if (!scaler) {
        m_scaler = nullptr;
        return {};
    }
    // Every call: swscale returns at once when nothing changed, and a scaler that converts in two
    // stages only keeps the setting this way.
    sws_setColorspaceDetails(scaler, sws_getCoefficients(colorSpace), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    m_scaler = scaler;
    QImage image = reusableImage(target);
    if (image.isNull())
        return {};
    std::uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(m_scaler, sourcePlanes, sourceStrides, 0, converted.height(), destination, destinationStrides) <= 0)
        return {};
    return remember(std::move(image));
}

PlanarRgbConverter& VideoFrameConverter::rgbConverter(int colorSpace, bool fullRange)
{
    if (!m_rgb || m_rgbMatrix != colorSpace || m_rgbFullRange != fullRange) {
        m_rgb = std::make_unique<PlanarRgbConverter>(colorSpace, fullRange, m_vectors);
        m_rgbMatrix = colorSpace;
        m_rgbFullRange = fullRange;
    }
    return *m_rgb;
}

QImage VideoFrameConverter::remember(QImage image)
{
    m_recent.push_back(image);
    if (m_recent.size() > kRecentImages)
        m_recent.erase(m_recent.begin());
    return image;
}

bool VideoFrameConverter::isShrink(QSize picture, QSize target)
{
    return target.width() <= picture.width() && target.height() <= picture.height() && target != picture;
}

bool VideoFrameConverter::canStretch(int pixelFormat, QSize picture, QSize target)
{
    if (!isPlanar8Bit(pixelFormat))
        return false;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    const auto samples = [](int length, int shift) { return -((-length) >> shift); };
    // Chroma is stretched to every pixel of the target.
    for (const int shiftX : {0, int(descriptor->log2_chroma_w)}) {
        if (!PlaneStretcher::canStretch(samples(picture.width(), shiftX), target.width()))
            return false;
    }
    for (const int shiftY : {0, int(descriptor->log2_chroma_h)}) {
        if (!PlaneStretcher::canStretch(samples(picture.height(), shiftY), target.height()))
            return false;
    }
    return true;
}

PlaneStretcher::Offset VideoFrameConverter::chromaOffset(int chromaLocation, int pixelFormat)
{
    // Quarters of a chroma sample: a sample sited on the first of the two luma samples it spans
    // (left, top) lies a quarter of itself before the middle of the pair the converter gives it to.
    switch (chromaLocation) {
    case AVCHROMA_LOC_CENTER: return {0, 0};
    case AVCHROMA_LOC_LEFT: return {1, 0};
    case AVCHROMA_LOC_TOPLEFT: return {1, 1};
    case AVCHROMA_LOC_TOP: return {0, 1};
    case AVCHROMA_LOC_BOTTOMLEFT: return {1, -1};
    case AVCHROMA_LOC_BOTTOM: return {0, -1};
    default:
        // Unsaid: JPEG's pictures are centred; MPEG-2, H.264 and H.265 video is sited left.
        return isLegacyFullRangeFormat(pixelFormat) ? PlaneStretcher::Offset{0, 0} : PlaneStretcher::Offset{1, 0};
    }
}

QImage VideoFrameConverter::stretch(int width, int height, int pixelFormat, const std::uint8_t* const planes[4],
                                    const int strides[4], QSize target, PlaneStretcher::Offset chroma, int colorSpace,
                                    bool fullRange)
{
    // Enlarging while converting to RGB costs swscale about as much as decoding the picture: its
    // filters then run on every pixel of the large picture in 32 bits. Here every plane is stretched
    // by the plane stretcher (cubic), chroma to every pixel as its siting places it, and each row
    // goes from the stretchers to RGB while it is in cache: no plane of the shown size is written
    // whole and read again. Chroma is interpolated once, from its own samples: stretched first to
    // the shown picture's subsampled grid and interpolated again from there, fine colour detail
    // would be lost to the second interpolation. A picture shrunk a little (a window's menu bar, a
    // window a few pixels smaller) takes the same path: the area-averaging shrinker's wider
    // footprint is not needed there.
    if (!isPlanar8Bit(pixelFormat))
        return {};
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    const auto samples = [](int length, int shift) { return -((-length) >> shift); };
    const int shiftX = descriptor->log2_chroma_w, shiftY = descriptor->log2_chroma_h;
    // Only a subsampled axis has a siting of its own.
    const PlaneStretcher::Offset offset{shiftX ? chroma.across : 0, shiftY ? chroma.down : 0};
    for (int plane = 0; plane < 3; ++plane) {
        if (!m_planeStretchers[plane].begin(planes[plane], strides[plane], samples(width, plane ? shiftX : 0),
                                            samples(height, plane ? shiftY : 0), target.width(), target.height(),
                                            plane ? offset : PlaneStretcher::Offset{})) {
            return {};
        }
    }
    return convertStretchedRows(nullptr, 0, target, colorSpace, fullRange);
}

QImage VideoFrameConverter::convertStretchedRows(const std::uint8_t* luma, int lumaStride, QSize target, int colorSpace,
                                                 bool fullRange)
{
    QImage image = reusableImage(target);
    if (image.isNull())
        return {};
    const PlanarRgbConverter& rgb = rgbConverter(colorSpace, fullRange);
    for (auto& row : m_stretchedRows)
        row.resize(std::size_t(target.width()));
    std::uint8_t* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    for (int y = 0; y < target.height(); ++y) {
        const std::uint8_t* lumaRow = luma ? luma + std::ptrdiff_t(y) * lumaStride : m_stretchedRows[0].data();
        if (!luma)
            m_planeStretchers[0].row(y, m_stretchedRows[0].data());
        for (int plane = 1; plane < 3; ++plane)
            m_planeStretchers[plane].row(y, m_stretchedRows[plane].data());
        rgb.convertRow(lumaRow, m_stretchedRows[1].data(), m_stretchedRows[2].data(),
                       reinterpret_cast<std::uint32_t*>(bits + std::ptrdiff_t(y) * bytesPerLine), target.width());
    }
    return remember(std::move(image));
}

void VideoFrameConverter::padToEven(Planes& planes)
{
    const QSize room = evenSize(planes.size);
    if (room == planes.size || !isPlanar8Bit(planes.format))
        return;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(planes.format));
    const auto samples = [](int length, int shift) { return -((-length) >> shift); };
    for (int plane = 0; plane < 3; ++plane) {
        const int shiftX = plane ? descriptor->log2_chroma_w : 0;
        const int shiftY = plane ? descriptor->log2_chroma_h : 0;
        const int width = samples(planes.size.width(), shiftX), height = samples(planes.size.height(), shiftY);
        const int roomWidth = samples(room.width(), shiftX), roomHeight = samples(room.height(), shiftY);
        std::uint8_t* data = planes.data[plane];
        const std::ptrdiff_t stride = planes.linesize[plane];
        if (roomWidth > width) {
            for (int y = 0; y < height; ++y)
                data[y * stride + width] = data[y * stride + width - 1];
        }
        if (roomHeight > height)
            std::memcpy(data + height * stride, data + (height - 1) * stride, std::size_t(roomWidth));
    }
}

bool VideoFrameConverter::allocate(Planes& planes, QSize size, int pixelFormat)
{
    if (planes.size == size && planes.format == pixelFormat)
        return true;
    av_freep(&planes.data[0]);
    planes.size = {};
    const QSize room = evenSize(size);
    if (av_image_alloc(planes.data, planes.linesize, room.width(), room.height(), AVPixelFormat(pixelFormat),
                       int(kRowAlignment))
        < 0) {
        return false;
    }
    planes.size = size;
    planes.format = pixelFormat;
    return true;
}

bool VideoFrameConverter::shrink(int width, int height, int pixelFormat, const std::uint8_t* const planes[4],
                                 const int strides[4], QSize target, PlaneStretcher::Offset chroma, bool lumaOnly,
                                 const std::uint8_t* shrunk[4], int shrunkStrides[4])
{
    if (!sws_isSupportedOutput(AVPixelFormat(pixelFormat)))
        return false;
    const std::uint8_t* source[4] = {planes[0], planes[1], planes[2], planes[3]};
    int sourceStrides[4] = {strides[0], strides[1], strides[2], strides[3]};
    QSize size(width, height);
    // Only a subsampled axis has a siting of its own; once averaged over moved areas, chroma is centred.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    PlaneStretcher::Offset sited;
    if (isPlanar8Bit(pixelFormat))
        sited = {descriptor->log2_chroma_w ? chroma.across : 0, descriptor->log2_chroma_h ? chroma.down : 0};
    // Area averaging throughout: every source sample counts, so fine detail does not shimmer as
    // it would when a few samples per output pixel are picked. Whole halvings first (averaging
    // each 2x2 block reads the picture once, in order), then the plane shrinker for the rest;
    // swscale's area filter, which costs several times as much, only for layouts neither takes.
    for (int round = 0; canHalve(pixelFormat, size, target); ++round) {
        Planes& halved = m_halved[round % 2];
        if (!allocate(halved, size / 2, pixelFormat))
            return false;
        halve(pixelFormat, size, source, sourceStrides, halved, sited);
        sited = {};
        for (int plane = 0; plane < 4; ++plane) {
            source[plane] = halved.data[plane];
            sourceStrides[plane] = halved.linesize[plane];
        }
        size /= 2;
    }
    if (size == target) {
        if (source[0] == m_halved[0].data[0] || source[0] == m_halved[1].data[0])
            padToEven(source[0] == m_halved[0].data[0] ? m_halved[0] : m_halved[1]);
        for (int plane = 0; plane < 4; ++plane) {
            shrunk[plane] = source[plane];
            shrunkStrides[plane] = sourceStrides[plane];
        }
        return true;
    }
    if (!allocate(m_shrunk, target, pixelFormat))
        return false;
    if (isPlanar8Bit(pixelFormat)) {
        bool shrunkHere = true;
        for (int plane = 0; plane < (lumaOnly ? 1 : 3) && shrunkHere; ++plane) {
            const int shiftX = plane ? descriptor->log2_chroma_w : 0;
            const int shiftY = plane ? descriptor->log2_chroma_h : 0;
            const auto samples = [](int length, int shift) { return -((-length) >> shift); };
            shrunkHere = m_planeShrinkers[plane].shrink(source[plane], sourceStrides[plane], samples(size.width(), shiftX),
                                                        samples(size.height(), shiftY), m_shrunk.data[plane],
                                                        m_shrunk.linesize[plane], samples(target.width(), shiftX),
                                                        samples(target.height(), shiftY),
                                                        plane ? sited : PlaneStretcher::Offset{});
        }
        if (shrunkHere) {
            // Only the 4:2:0 conversion reads the extra row and column.
            if (!lumaOnly)
                padToEven(m_shrunk);
            for (int plane = 0; plane < 4; ++plane) {
                shrunk[plane] = m_shrunk.data[plane];
                shrunkStrides[plane] = m_shrunk.linesize[plane];
            }
            return true;
        }
    }
    SwsContext* shrinker = sws_getCachedContext(m_shrinker, size.width(), size.height(), AVPixelFormat(pixelFormat),
                                                target.width(), target.height(), AVPixelFormat(pixelFormat), SWS_AREA,
                                                nullptr, nullptr, nullptr);
    if (!shrinker) {
        m_shrinker = nullptr;
        return false;
    }
    m_shrinker = shrinker;
    if (sws_scale(m_shrinker, source, sourceStrides, 0, size.height(), m_shrunk.data, m_shrunk.linesize) <= 0)
        return false;
    padToEven(m_shrunk);
    for (int plane = 0; plane < 4; ++plane) {
        shrunk[plane] = m_shrunk.data[plane];
        shrunkStrides[plane] = m_shrunk.linesize[plane];
    }
    return true;
}

bool VideoFrameConverter::isPlanar8Bit(int pixelFormat)
{
    // Y'CbCr in three planes of one byte per sample.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    if (!descriptor || descriptor->nb_components != 3 || !(descriptor->flags & AV_PIX_FMT_FLAG_PLANAR)
        || (descriptor->flags & (AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_RGB))) {
        return false;
    }
    for (int component = 0; component < 3; ++component) {
        if (descriptor->comp[component].depth != 8 || descriptor->comp[component].step != 1
            || descriptor->comp[component].plane != component) {
            return false;
        }
    }
    return true;
}

bool VideoFrameConverter::canHalve(int pixelFormat, QSize size, QSize target)
{
    // Planar 8-bit Y'CbCr whose planes all halve exactly, chroma included, still no smaller than the target.
    // Not when every plane is three times the target each way: the plane shrinker's exact path
    // reads the picture once and writes only the target, where halving writes and reads a quarter more.
    if (!isPlanar8Bit(pixelFormat) || size.width() / 2 < target.width() || size.height() / 2 < target.height())
        return false;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    const auto samples = [](int length, int shift) { return -((-length) >> shift); };
    const auto thrice = [&](int shiftX, int shiftY) {
        return samples(size.width(), shiftX) == 3 * samples(target.width(), shiftX)
            && samples(size.height(), shiftY) == 3 * samples(target.height(), shiftY);
    };
    if (thrice(0, 0) && thrice(descriptor->log2_chroma_w, descriptor->log2_chroma_h))
        return false;
    const int columns = 2 << descriptor->log2_chroma_w;
    const int rows = 2 << descriptor->log2_chroma_h;
    return size.width() % columns == 0 && size.height() % rows == 0;
}

void VideoFrameConverter::halve(int pixelFormat, QSize size, const std::uint8_t* const planes[4], const int strides[4],
                                Planes& halved, PlaneStretcher::Offset chroma)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    for (int plane = 0; plane < 3; ++plane) {
        const int shiftX = plane ? descriptor->log2_chroma_w : 0;
        const int shiftY = plane ? descriptor->log2_chroma_h : 0;
        const int width = (size.width() >> shiftX) / 2;
        const int height = (size.height() >> shiftY) / 2;
        if (plane && chroma != PlaneStretcher::Offset{}) {
            halveSited(planes[plane], strides[plane], 2 * width, 2 * height, halved.data[plane], halved.linesize[plane], chroma);
            continue;
        }
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* top = planes[plane] + std::ptrdiff_t(2 * y) * strides[plane];
#if defined(__SSE2__)
            // A picture just decoded is mostly out of the nearer caches by now: ask for the row
            // pair after next while this one is averaged.
            if (y + 2 < height) {
                const std::uint8_t* ahead = top + std::ptrdiff_t(4) * strides[plane];
                for (int x = 0; x < 2 * width; x += 64) {
                    _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(ahead + strides[plane] + x), _MM_HINT_T0);
                }
            }
#endif
            halveRow(top, top + strides[plane], halved.data[plane] + std::ptrdiff_t(y) * halved.linesize[plane], width);
        }
    }
}

void VideoFrameConverter::halveSited(const std::uint8_t* plane, int stride, int width, int height, std::uint8_t* out,
                                     int outStride, PlaneStretcher::Offset offset)
{
    // Each output averages the 2x2 area moved by the offset (quarters of a sample, up to four):
    // a quarter over, its weights are 3 4 1 eighths on the three samples the area touches, an edge
    // sample standing in past the ends. Down, then across, in integers: the rounded exact mean.
    const auto taps = [](int quarters, int& start, int weights[3]) {
        quarters = std::clamp(quarters, -4, 4);
        start = quarters < 0 ? -1 : 0;
        weights[0] = quarters < 0 ? -quarters : 4 - quarters;
        weights[1] = 4;
        weights[2] = quarters < 0 ? 4 + quarters : quarters;
    };
    int across[3], down[3], startX = 0, startY = 0;
    taps(offset.across, startX, across);
    taps(offset.down, startY, down);
#if defined(__x86_64__)
    if (m_vectors == VectorWidth::avx2 && offset == PlaneStretcher::Offset{1, 0}) {
        for (int y = 0; y < height / 2; ++y) {
            const std::uint8_t* top = plane + std::ptrdiff_t(2 * y) * stride;
            const std::uint8_t* bottom = top + stride;
            std::uint8_t* line = out + std::ptrdiff_t(y) * outStride;
            // As the plain halving does: the row pair after next on its way while this one is averaged.
            if (y + 2 < height / 2) {
                const std::uint8_t* ahead = top + std::ptrdiff_t(4) * stride;
                for (int x = 0; x < width; x += 64) {
                    _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(ahead + stride + x), _MM_HINT_T0);
                }
            }
            for (int k = halveLeftSitedRowWide(top, bottom, line, width); k < width / 2; ++k) {
                const int last = std::min(2 * k + 2, width - 1);
                line[k] = std::uint8_t((3 * (top[2 * k] + bottom[2 * k]) + 4 * (top[2 * k + 1] + bottom[2 * k + 1])
                                        + top[last] + bottom[last] + 8) >> 4);
            }
        }
        return;
    }
#endif
    // Unmoved down (4:2:0 sited left, the usual), rows are plain pairs: sums of two, a quarter the scale.
    const bool pairsDown = down[2] == 0;
    int shift = 6;
    if (pairsDown) {
        down[0] = down[1] = 1;
        shift = 4;
    }
    // v[0] and v[width + 1] are the edge samples beyond each end; room for the last vector's reads.
    m_sitedRow.assign(std::size_t(width) + 2 + 24, 0);
    std::uint16_t* v = m_sitedRow.data();
    const int outWidth = width / 2;
    for (int y = 0; y < height / 2; ++y) {
        const std::uint8_t* rows[3];
        for (int k = 0; k < 3; ++k)
            rows[k] = plane + std::ptrdiff_t(std::clamp(2 * y + startY + k, 0, height - 1)) * stride;
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i w0 = _mm_set1_epi16(std::int16_t(down[0])), w1 = _mm_set1_epi16(std::int16_t(down[1])),
                      w2 = _mm_set1_epi16(std::int16_t(down[2]));
        for (; pairsDown && x + 16 <= width; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 1 + x), _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 9 + x), _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
        }
        for (; x + 16 <= width; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + x));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + x));
            const auto sums = [&](__m128i (*half)(__m128i, __m128i)) {
                return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(half(a, zero), w0), _mm_mullo_epi16(half(b, zero), w1)),
                                     _mm_mullo_epi16(half(c, zero), w2));
            };
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 1 + x), sums([](__m128i p, __m128i q) { return _mm_unpacklo_epi8(p, q); }));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 9 + x), sums([](__m128i p, __m128i q) { return _mm_unpackhi_epi8(p, q); }));
        }
#endif
        for (; x < width; ++x)
            v[1 + x] = std::uint16_t(down[0] * rows[0][x] + down[1] * rows[1][x] + down[2] * rows[2][x]);
        v[0] = v[1];
        v[width + 1] = v[width];
        // Output k from v at 2k + startX and the two after it (plus one for the edge sample before).
        const std::uint16_t* in = v + 1 + startX;
        std::uint8_t* line = out + std::ptrdiff_t(y) * outStride;
        int k = 0;
#if defined(__SSE2__)
        const __m128i pairWeights = _mm_set1_epi32(across[0] | (across[1] << 16));
        const __m128i lastWeights = _mm_set1_epi32(across[2]);
        const __m128i rounding = _mm_set1_epi32(1 << (shift - 1));
        const auto four = [&](int at) {
            const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * at));
            const __m128i lasts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * at + 2));
            const __m128i sums = _mm_add_epi32(_mm_madd_epi16(pairs, pairWeights), _mm_madd_epi16(lasts, lastWeights));
            return _mm_srai_epi32(_mm_add_epi32(sums, rounding), shift);
        };
        for (; k + 8 <= outWidth; k += 8) {
            const __m128i words = _mm_packs_epi32(four(k), four(k + 4));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(line + k), _mm_packus_epi16(words, words));
        }
#endif
        for (; k < outWidth; ++k)
            line[k] = std::uint8_t(
                (across[0] * in[2 * k] + across[1] * in[2 * k + 1] + across[2] * in[2 * k + 2] + (1 << (shift - 1))) >> shift);
    }
}

void VideoFrameConverter::halveRow(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out, int width) const
{
    int x = 0;
#if defined(__x86_64__)
    if (m_vectors == VectorWidth::avx2)
        halveRowWide(top, bottom, out, width, x);
#endif
#if defined(__SSE2__)
    // 16 outputs from 32 bytes of each row: even and odd bytes as 16-bit lanes, summed, rounded.
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i two = _mm_set1_epi16(2);
    const auto pairSums = [&](const std::uint8_t* row) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        return _mm_add_epi16(_mm_and_si128(bytes, lowBytes), _mm_srli_epi16(bytes, 8));
    };
    const auto averages = [&](int offset) {
        const __m128i sums = _mm_add_epi16(pairSums(top + offset), pairSums(bottom + offset));
        return _mm_srli_epi16(_mm_add_epi16(sums, two), 2);
    };
    for (; x + 16 <= width; x += 16) {
        const __m128i packed = _mm_packus_epi16(averages(2 * x), averages(2 * x + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
    }
#endif
    for (; x < width; ++x)
        out[x] = std::uint8_t((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
}

} // namespace orlentis
