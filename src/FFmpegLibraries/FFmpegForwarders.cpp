// The FFmpeg functions the application calls, each forwarding to the library opened at run time.
// Their definitions repeat the headers' declarations, so the compiler checks every signature. Hidden:
// no shared object can bind to them instead of to FFmpeg's own.

#include "FFmpegLibraries/FFmpegLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The address is looked up once per function; until the libraries are open the first call waits.
#define ORLENTIS_FFMPEG_FORWARD(library, result, name, parameters, arguments)                                          \
    extern "C" result name parameters                                                                                  \
    {                                                                                                                  \
        static const auto target = reinterpret_cast<decltype(&::name)>(orlentis::FFmpegLibraries::function(#library, #name)); \
        return target arguments;                                                                                       \
    }

#pragma GCC visibility push(hidden)

ORLENTIS_FFMPEG_FORWARD(avutil, AVAudioFifo *, av_audio_fifo_alloc, (enum AVSampleFormat sample_fmt, int channels, int nb_samples), (sample_fmt, channels, nb_samples))
ORLENTIS_FFMPEG_FORWARD(avutil, void, av_audio_fifo_free, (AVAudioFifo *af), (af))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_audio_fifo_read, (AVAudioFifo *af, void **data, int nb_samples), (af, data, nb_samples))
ORLENTIS_FFMPEG_FORWARD(avutil, void, av_audio_fifo_reset, (AVAudioFifo *af), (af))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_audio_fifo_size, (AVAudioFifo *af), (af))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_audio_fifo_write, (AVAudioFifo *af, void **data, int nb_samples), (af, data, nb_samples))
ORLENTIS_FFMPEG_FORWARD(avutil, AVBufferRef *, av_buffer_create, (uint8_t *data, size_t size, void (*free)(void *opaque, uint8_t *data), void *opaque, int flags), (data, size, free, opaque, flags))
ORLENTIS_FFMPEG_FORWARD(avutil, AVBufferRef *, av_buffer_ref, (const AVBufferRef *buf), (buf))
ORLENTIS_FFMPEG_FORWARD(avutil, void, av_buffer_unref, (AVBufferRef **buf), (buf))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_channel_layout_compare, (const AVChannelLayout *chl, const AVChannelLayout *chl1), (chl, chl1))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_channel_layout_copy, (AVChannelLayout *dst, const AVChannelLayout *src), (dst, src))
ORLENTIS_FFMPEG_FORWARD(avutil, void, av_channel_layout_default, (AVChannelLayout *ch_layout, int nb_channels), (ch_layout, nb_channels))
ORLENTIS_FFMPEG_FORWARD(avutil, void, av_channel_layout_uninit, (AVChannelLayout *channel_layout), (channel_layout))
ORLENTIS_FFMPEG_FORWARD(avutil, void, av_dict_free, (AVDictionary **m), (m))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_dict_set, (AVDictionary **pm, const char *key, const char *value, int flags), (pm, key, value, flags))
ORLENTIS_FFMPEG_FORWARD(avutil, AVFrame *, av_frame_alloc, (), ())
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_frame_copy_props, (AVFrame *dst, const AVFrame *src), (dst, src))
ORLENTIS_FFMPEG_FORWARD(avutil, void, av_frame_free, (AVFrame **frame), (frame))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_frame_get_buffer, (AVFrame *frame, int align), (frame, align))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_frame_make_writable, (AVFrame *frame), (frame))
ORLENTIS_FFMPEG_FORWARD(avutil, void, av_frame_unref, (AVFrame *frame), (frame))
ORLENTIS_FFMPEG_FORWARD(avutil, void, av_freep, (void *ptr), (ptr))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_hwdevice_ctx_create, (AVBufferRef **device_ctx, enum AVHWDeviceType type, const char *device, AVDictionary *opts, int flags), (device_ctx, type, device, opts, flags))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_hwframe_transfer_data, (AVFrame *dst, const AVFrame *src, int flags), (dst, src, flags))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_image_alloc, (uint8_t *pointers[4], int linesizes[4], int w, int h, enum AVPixelFormat pix_fmt, int align), (pointers, linesizes, w, h, pix_fmt, align))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_image_fill_linesizes, (int linesizes[4], enum AVPixelFormat pix_fmt, int width), (linesizes, pix_fmt, width))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_image_fill_plane_sizes, (size_t size[4], enum AVPixelFormat pix_fmt, int height, const ptrdiff_t linesizes[4]), (size, pix_fmt, height, linesizes))
ORLENTIS_FFMPEG_FORWARD(avutil, void, av_log_format_line, (void *ptr, int level, const char *fmt, va_list vl, char *line, int line_size, int *print_prefix), (ptr, level, fmt, vl, line, line_size, print_prefix))
ORLENTIS_FFMPEG_FORWARD(avutil, void *, av_mallocz, (size_t size), (size))
ORLENTIS_FFMPEG_FORWARD(avcodec, int, av_new_packet, (AVPacket *pkt, int size), (pkt, size))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_opt_set, (void *obj, const char *name, const char *val, int search_flags), (obj, name, val, search_flags))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_opt_set_int, (void *obj, const char *name, int64_t val, int search_flags), (obj, name, val, search_flags))
ORLENTIS_FFMPEG_FORWARD(avcodec, AVPacket *, av_packet_alloc, (), ())
ORLENTIS_FFMPEG_FORWARD(avcodec, void, av_packet_free, (AVPacket **pkt), (pkt))
ORLENTIS_FFMPEG_FORWARD(avcodec, void, av_packet_rescale_ts, (AVPacket *pkt, AVRational tb_src, AVRational tb_dst), (pkt, tb_src, tb_dst))
ORLENTIS_FFMPEG_FORWARD(avcodec, void, av_packet_unref, (AVPacket *pkt), (pkt))
ORLENTIS_FFMPEG_FORWARD(avutil, const AVPixFmtDescriptor *, av_pix_fmt_desc_get, (enum AVPixelFormat pix_fmt), (pix_fmt))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_samples_alloc_array_and_samples, (uint8_t ***audio_data, int *linesize, int nb_channels, int nb_samples, enum AVSampleFormat sample_fmt, int align), (audio_data, linesize, nb_channels, nb_samples, sample_fmt, align))
ORLENTIS_FFMPEG_FORWARD(avutil, int, av_strerror, (int errnum, char *errbuf, size_t errbuf_size), (errnum, errbuf, errbuf_size))
ORLENTIS_FFMPEG_FORWARD(avcodec, void, avcodec_align_dimensions2, (AVCodecContext *s, int *width, int *height, int linesize_align[AV_NUM_DATA_POINTERS]), (s, width, height, linesize_align))
ORLENTIS_FFMPEG_FORWARD(avcodec, AVCodecContext *, avcodec_alloc_context3, (const AVCodec *codec), (codec))
ORLENTIS_FFMPEG_FORWARD(avcodec, int, avcodec_default_get_buffer2, (AVCodecContext *s, AVFrame *frame, int flags), (s, frame, flags))
ORLENTIS_FFMPEG_FORWARD(avcodec, const AVCodec *, avcodec_find_decoder, (enum AVCodecID id), (id))
ORLENTIS_FFMPEG_FORWARD(avcodec, const AVCodec *, avcodec_find_encoder, (enum AVCodecID id), (id))
ORLENTIS_FFMPEG_FORWARD(avcodec, const AVCodec *, avcodec_find_encoder_by_name, (const char *name), (name))
ORLENTIS_FFMPEG_FORWARD(avcodec, void, avcodec_flush_buffers, (AVCodecContext *avctx), (avctx))
ORLENTIS_FFMPEG_FORWARD(avcodec, void, avcodec_free_context, (AVCodecContext **avctx), (avctx))
ORLENTIS_FFMPEG_FORWARD(avcodec, const AVCodecHWConfig *, avcodec_get_hw_config, (const AVCodec *codec, int index), (codec, index))
ORLENTIS_FFMPEG_FORWARD(avcodec, int, avcodec_open2, (AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options), (avctx, codec, options))
ORLENTIS_FFMPEG_FORWARD(avcodec, int, avcodec_parameters_from_context, (AVCodecParameters *par, const AVCodecContext *codec), (par, codec))
ORLENTIS_FFMPEG_FORWARD(avcodec, int, avcodec_parameters_to_context, (AVCodecContext *codec, const AVCodecParameters *par), (codec, par))
ORLENTIS_FFMPEG_FORWARD(avcodec, int, avcodec_receive_frame, (AVCodecContext *avctx, AVFrame *frame), (avctx, frame))
ORLENTIS_FFMPEG_FORWARD(avcodec, int, avcodec_receive_packet, (AVCodecContext *avctx, AVPacket *avpkt), (avctx, avpkt))
ORLENTIS_FFMPEG_FORWARD(avcodec, int, avcodec_send_frame, (AVCodecContext *avctx, const AVFrame *frame), (avctx, frame))
ORLENTIS_FFMPEG_FORWARD(avcodec, int, avcodec_send_packet, (AVCodecContext *avctx, const AVPacket *avpkt), (avctx, avpkt))
ORLENTIS_FFMPEG_FORWARD(swresample, int, swr_alloc_set_opts2, (struct SwrContext **ps, AVChannelLayout *out_ch_layout, enum AVSampleFormat out_sample_fmt, int out_sample_rate, AVChannelLayout *in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate, int log_offset, void *log_ctx), (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset, log_ctx))
ORLENTIS_FFMPEG_FORWARD(swresample, int, swr_convert, (struct SwrContext *s, uint8_t **out, int out_count, const uint8_t **in, int in_count), (s, out, out_count, in, in_count))
ORLENTIS_FFMPEG_FORWARD(swresample, void, swr_free, (struct SwrContext **s), (s))
ORLENTIS_FFMPEG_FORWARD(swresample, int, swr_get_out_samples, (struct SwrContext *s, int in_samples), (s, in_samples))
ORLENTIS_FFMPEG_FORWARD(swresample, int, swr_init, (struct SwrContext *s), (s))
ORLENTIS_FFMPEG_FORWARD(swscale, void, sws_freeContext, (struct SwsContext *swsContext), (swsContext))
ORLENTIS_FFMPEG_FORWARD(swscale, struct SwsContext *, sws_getCachedContext, (struct SwsContext *context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param), (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
ORLENTIS_FFMPEG_FORWARD(swscale, const int *, sws_getCoefficients, (int colorspace), (colorspace))
ORLENTIS_FFMPEG_FORWARD(swscale, int, sws_isSupportedInput, (enum AVPixelFormat pix_fmt), (pix_fmt))
ORLENTIS_FFMPEG_FORWARD(swscale, int, sws_isSupportedOutput, (enum AVPixelFormat pix_fmt), (pix_fmt))
ORLENTIS_FFMPEG_FORWARD(swscale, int, sws_scale, (struct SwsContext *c, const uint8_t *const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH, uint8_t *const dst[], const int dstStride[]), (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
ORLENTIS_FFMPEG_FORWARD(swscale, int, sws_setColorspaceDetails, (struct SwsContext *c, const int inv_table[4], int srcRange, const int table[4], int dstRange, int brightness, int contrast, int saturation), (c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation))

#pragma GCC visibility pop
