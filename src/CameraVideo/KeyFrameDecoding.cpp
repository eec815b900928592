#include "CameraVideo/KeyFrameDecoding.h"

#include "CameraVideo/VideoPictureLimits.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

namespace orlentis {

void DecodedPictureDeleter::operator()(AVFrame* picture) const
{
    av_frame_free(&picture);
}

DecodedPicture decodeKeyFrameAlone(const AVCodec& codec, QByteArrayView configurationRecord, const AVPacket& keyFrame,
                                   int threads)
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
        decoded = avcodec_open2(context, &codec, nullptr) >= 0 && avcodec_send_packet(context, &keyFrame) >= 0
            && avcodec_send_packet(context, nullptr) >= 0 && avcodec_receive_frame(context, picture.get()) >= 0
            && VideoPictureLimits::allows(picture->width, picture->height);
    }
    avcodec_free_context(&context);
    return decoded ? std::move(picture) : nullptr;
}

} // namespace orlentis
