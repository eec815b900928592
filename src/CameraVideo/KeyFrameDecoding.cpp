#include "CameraVideo/KeyFrameDecoding.h"

#include "CameraVideo/VideoPictureLimits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
}

#include <cstdlib>
#include <cstring>

namespace orlentis {

namespace {

// Plane starts and line sizes stay within what any build's SIMD code asks (at most 64 bytes), and
// each plane ends with the padding FFmpeg's own buffers carry for reads past the last line.
constexpr std::size_t kAlignment = 64;
constexpr std::size_t kPlanePadding = 16 + kAlignment - 1;

std::size_t aligned(std::size_t value, std::size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

void releaseSpare(void*, std::uint8_t* data)
{
    std::free(data);
}

// The decoder's buffer callback: the picture goes into the spare memory when its planes, laid out
// as FFmpeg lays out its own, fit there; anything else gets FFmpeg's own buffers.
int pictureBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    auto* spare = static_cast<SparePictureMemory*>(context->opaque);
    const auto format = AVPixelFormat(frame->format);
    if (!spare || spare->isEmpty() || (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P))
        return avcodec_default_get_buffer2(context, frame, flags);
    int width = frame->width;
    int height = frame->height;
    int lineAlignment[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &width, &height, lineAlignment);
    // As FFmpeg's pool does: widen until every plane's line size meets its alignment.
    int lineSizes[4] = {};
    for (bool unaligned = true; unaligned;) {
        if (av_image_fill_linesizes(lineSizes, format, width) < 0)
            return avcodec_default_get_buffer2(context, frame, flags);
        width += width & ~(width - 1);
        unaligned = false;
        for (int plane = 0; plane < 4; ++plane)
            unaligned = unaligned || (lineAlignment[plane] > 0 && lineSizes[plane] % lineAlignment[plane] != 0);
    }
    const std::ptrdiff_t strides[4] = {lineSizes[0], lineSizes[1], lineSizes[2], lineSizes[3]};
    std::size_t planeSizes[4] = {};
    if (av_image_fill_plane_sizes(planeSizes, format, height, strides) < 0)
        return avcodec_default_get_buffer2(context, frame, flags);
    std::size_t offsets[4] = {};
    std::size_t total = 0;
    for (int plane = 0; plane < 4; ++plane) {
        offsets[plane] = total;
        if (planeSizes[plane] > 0)
            total += aligned(planeSizes[plane] + kPlanePadding, kAlignment);
    }
    if (total > spare->size())
        return avcodec_default_get_buffer2(context, frame, flags);
    const std::size_t size = spare->size();
    std::uint8_t* data = spare->release();
    frame->buf[0] = av_buffer_create(data, size, releaseSpare, nullptr, 0);
    if (!frame->buf[0]) {
        std::free(data);
        return avcodec_default_get_buffer2(context, frame, flags);
    }
    for (int plane = 0; plane < 4; ++plane) {
        frame->data[plane] = planeSizes[plane] > 0 ? data + offsets[plane] : nullptr;
        frame->linesize[plane] = planeSizes[plane] > 0 ? lineSizes[plane] : 0;
    }
    frame->extended_data = frame->data;
    return 0;
}

} // namespace

void DecodedPictureDeleter::operator()(AVFrame* picture) const
{
    av_frame_free(&picture);
}

void SparePictureMemory::Free::operator()(std::uint8_t* data) const
{
    std::free(data);
}

SparePictureMemory SparePictureMemory::forPicture(QSize size)
{
    SparePictureMemory memory;
    if (size.isEmpty() || !VideoPictureLimits::allows(size.width(), size.height()))
        return memory;
    // Generous against FFmpeg's rules, which are read only once it has loaded: lines widened to a
    // multiple of 128 samples (chroma lines of 64 bytes), rows to 32 and a few more.
    const std::size_t width = aligned(std::size_t(size.width()), 128);
    const std::size_t height = aligned(std::size_t(size.height()), 32) + 4;
    const std::size_t luma = aligned(width * height + kPlanePadding, kAlignment);
    const std::size_t chroma = aligned(width / 2 * (height / 2) + kPlanePadding, kAlignment);
    const std::size_t bytes = luma + 2 * chroma;
    auto* data = static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, bytes));
    if (!data)
        return memory;
    std::memset(data, 0, bytes);
    memory.m_data.reset(data);
    memory.m_size = bytes;
    return memory;
}

std::uint8_t* SparePictureMemory::release()
{
    m_size = 0;
    return m_data.release();
}

DecodedPicture decodeKeyFrameAlone(const AVCodec& codec, QByteArrayView configurationRecord, const AVPacket& keyFrame,
                                   int threads, SparePictureMemory* spare)
{
    AVCodecContext* context = avcodec_alloc_context3(&codec);
    DecodedPicture picture(av_frame_alloc());
    bool decoded = false;
    if (context && picture) {
        if (!configurationRecord.isEmpty()) {
            context->extradata = static_cast<uint8_t*>(av_mallocz(std::size_t(configurationRecord.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (context->extradata) {
                std::memcpy(context->extradata, configurationRecord.data(), std::size_t(configurationRecord.size()));
                context->extradata_size = int(configurationRecord.size());
            }
        }
        context->thread_count = threads;
        context->thread_type = FF_THREAD_SLICE;
        context->max_pixels = VideoPictureLimits::kMaximumPixels;
        if (spare && !spare->isEmpty()) {
            context->opaque = spare;
            context->get_buffer2 = pictureBuffer;
        }
        decoded = avcodec_open2(context, &codec, nullptr) >= 0 && avcodec_send_packet(context, &keyFrame) >= 0
            && avcodec_send_packet(context, nullptr) >= 0 && avcodec_receive_frame(context, picture.get()) >= 0
            && VideoPictureLimits::allows(picture->width, picture->height);
    }
    avcodec_free_context(&context);
    return decoded ? std::move(picture) : nullptr;
}

} // namespace orlentis
