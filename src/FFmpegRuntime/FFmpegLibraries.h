#pragma once

// Prototypes, types and constants of every FFmpeg function the modules call; the functions
// themselves come from FFmpegLibraries, never from the link.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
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

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <expected>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

// X(library, function) for every FFmpeg function called anywhere in src/. A call that bypasses the
// list fails to link in the application and the tools (they do not link FFmpeg).
#define ORLENTIS_FFMPEG_FUNCTIONS(X)                                                                                   \
    X(avutil, av_audio_fifo_alloc)                                                                                      \
    X(avutil, av_audio_fifo_free)                                                                                       \
    X(avutil, av_audio_fifo_read)                                                                                       \
    X(avutil, av_audio_fifo_reset)                                                                                      \
    X(avutil, av_audio_fifo_size)                                                                                       \
    X(avutil, av_audio_fifo_write)                                                                                      \
    X(avutil, av_buffer_ref)                                                                                            \
    X(avutil, av_buffer_unref)                                                                                          \
    X(avutil, av_channel_layout_compare)                                                                                \
    X(avutil, av_channel_layout_copy)                                                                                   \
    X(avutil, av_channel_layout_default)                                                                                \
    X(avutil, av_channel_layout_uninit)                                                                                 \
    X(avutil, av_dict_free)                                                                                             \
    X(avutil, av_dict_set)                                                                                              \
    X(avutil, av_frame_alloc)                                                                                           \
    X(avutil, av_frame_copy_props)                                                                                      \
    X(avutil, av_frame_free)                                                                                            \
    X(avutil, av_frame_get_buffer)                                                                                      \
    X(avutil, av_frame_make_writable)                                                                                   \
    X(avutil, av_frame_unref)                                                                                           \
    X(avutil, av_freep)                                                                                                 \
    X(avutil, av_hwdevice_ctx_create)                                                                                   \
    X(avutil, av_hwframe_transfer_data)                                                                                 \
    X(avutil, av_image_alloc)                                                                                           \
    X(avutil, av_log_format_line)                                                                                       \
    X(avutil, av_log_set_callback)                                                                                      \
    X(avutil, av_mallocz)                                                                                               \
    X(avutil, av_opt_set)                                                                                               \
    X(avutil, av_opt_set_int)                                                                                           \
    X(avutil, av_pix_fmt_desc_get)                                                                                      \
    X(avutil, av_samples_alloc_array_and_samples)                                                                       \
    X(avutil, av_strerror)                                                                                              \
    X(swresample, swr_alloc_set_opts2)                                                                                  \
    X(swresample, swr_convert)                                                                                          \
    X(swresample, swr_free)                                                                                             \
    X(swresample, swr_get_out_samples)                                                                                  \
    X(swresample, swr_init)                                                                                             \
    X(swscale, sws_freeContext)                                                                                         \
    X(swscale, sws_getCachedContext)                                                                                    \
    X(swscale, sws_getCoefficients)                                                                                     \
    X(swscale, sws_isSupportedInput)                                                                                    \
    X(swscale, sws_isSupportedOutput)                                                                                   \
    X(swscale, sws_scale)                                                                                               \
    X(swscale, sws_setColorspaceDetails)                                                                                \
    X(avcodec, av_new_packet)                                                                                           \
    X(avcodec, av_packet_alloc)                                                                                         \
    X(avcodec, av_packet_free)                                                                                          \
    X(avcodec, av_packet_rescale_ts)                                                                                    \
    X(avcodec, av_packet_unref)                                                                                         \
    X(avcodec, avcodec_alloc_context3)                                                                                  \
    X(avcodec, avcodec_find_decoder)                                                                                    \
    X(avcodec, avcodec_find_encoder)                                                                                    \
    X(avcodec, avcodec_find_encoder_by_name)                                                                            \
    X(avcodec, avcodec_flush_buffers)                                                                                   \
    X(avcodec, avcodec_free_context)                                                                                    \
    X(avcodec, avcodec_get_hw_config)                                                                                   \
    X(avcodec, avcodec_open2)                                                                                           \
    X(avcodec, avcodec_parameters_from_context)                                                                         \
    X(avcodec, avcodec_parameters_to_context)                                                                           \
    X(avcodec, avcodec_receive_frame)                                                                                   \
    X(avcodec, avcodec_receive_packet)                                                                                  \
    X(avcodec, avcodec_send_frame)                                                                                      \
    X(avcodec, avcodec_send_packet)                                                                                     \
    X(avformat, av_find_input_format)                                                                                   \
    X(avformat, av_interleaved_write_frame)                                                                             \
    X(avformat, av_write_trailer)                                                                                       \
    X(avformat, avformat_alloc_output_context2)                                                                         \
    X(avformat, avformat_close_input)                                                                                   \
    X(avformat, avformat_free_context)                                                                                  \
    X(avformat, avformat_new_stream)                                                                                    \
    X(avformat, avformat_open_input)                                                                                    \
    X(avformat, avformat_write_header)                                                                                  \
    X(avformat, avio_closep)                                                                                            \
    X(avformat, avio_flush)                                                                                             \
    X(avformat, avio_open2)

namespace orlentis {

// The FFmpeg libraries, in the order they are opened (each after the ones it depends on).
enum class FFmpegLibrary { avutil, swresample, swscale, avcodec, avformat };
inline constexpr std::size_t kFFmpegLibraryCount = 5;

// One pointer per listed function, typed after its prototype.
struct FFmpegFunctions {
#define ORLENTIS_FFMPEG_POINTER(library, function) decltype(&::function) function = nullptr;
    ORLENTIS_FFMPEG_FUNCTIONS(ORLENTIS_FFMPEG_POINTER)
#undef ORLENTIS_FFMPEG_POINTER
};

// FFmpeg opened with dlopen instead of linked: linked, its libraries and their ~100 dependencies
// are mapped and bound before main() runs in every process, decoding or not; opened on a thread
// of its own at the start of main(), that work runs beside Qt's start-up. The dynamic loader's
// lock is held for the whole dlopen, so Qt's own plugin loads wait for it meanwhile, and the first
// FFmpeg call (a video renderer's constructor) waits for the rest. Every symbol is resolved once;
// a library or symbol that is missing leaves a failed state whose sentence the callers report, and
// a table of harmless stand-ins (null, AVERROR(ENOSYS), nothing) so no caller ever calls through a
// null pointer.
// Libraries stay loaded for the life of the process.
class FFmpegLibraries {
public:
    using Sonames = std::array<std::string, kFFmpegLibraryCount>;

    // The sonames of the major versions the headers describe ("libavcodec.so.59"), so the code
    // runs against the ABI it was compiled for. A process that links FFmpeg itself (tests) gets
    // the instances already loaded.
    static Sonames defaultSonames();
    // The process's libraries, with the default sonames; never destroyed.
    static FFmpegLibraries& shared();
    // Other sonames for the process's libraries, for tests of a machine without FFmpeg; only before
    // anything has used them (false after).
    static bool useSharedSonames(Sonames sonames);

    explicit FFmpegLibraries(Sonames sonames);
    // Waits for its loader thread (the process's libraries are never destroyed).
    ~FFmpegLibraries();
    FFmpegLibraries(const FFmpegLibraries&) = delete;
    FFmpegLibraries& operator=(const FFmpegLibraries&) = delete;

    // Starts loading on a thread of its own; later calls, and calls after a load, do nothing.
    void startLoading();
    // Waits for a load in progress, or loads on the calling thread when none has started.
    std::expected<void, QString> load();
    // Whether a load has finished, successfully or not; never waits.
    bool isFinished() const { return m_finished.load(std::memory_order_acquire); }
    // The functions once loaded (waiting as load() does); the stand-ins when loading failed.
    const FFmpegFunctions& functions()
    {
        if (!m_finished.load(std::memory_order_acquire))
            (void)load();
        return *m_table;
    }

private:
    void loadOnce();

    Sonames m_sonames;
    std::once_flag m_once;
    std::atomic<bool> m_started = false;
    std::thread m_loader;
    std::atomic<bool> m_finished = false;
    FFmpegFunctions m_loaded;
    const FFmpegFunctions* m_table = nullptr;
    QString m_error;
};

namespace ff {

// Starts loading the process's FFmpeg in the background: the first thing main() does.
inline void startLoading()
{
    FFmpegLibraries::shared().startLoading();
}

// The process's FFmpeg, loaded (waiting for the background load) or the sentence saying why not:
// "FFmpeg could not be loaded (<reason>)."
inline std::expected<void, QString> ensureLoaded()
{
    return FFmpegLibraries::shared().load();
}

// ff::avcodec_send_packet(...) and so on: a call through the process's table with the exact
// parameter types of the prototype, waiting for the load the first time.
template <auto Member, typename Pointer = std::remove_cvref_t<decltype(std::declval<FFmpegFunctions&>().*Member)>>
struct Function;

template <auto Member, typename Result, typename... Arguments>
struct Function<Member, Result (*)(Arguments...)> {
    Result operator()(Arguments... arguments) const
    {
        return (FFmpegLibraries::shared().functions().*Member)(arguments...);
    }
};

#define ORLENTIS_FFMPEG_WRAPPER(library, function) inline constexpr Function<&FFmpegFunctions::function> function{};
ORLENTIS_FFMPEG_FUNCTIONS(ORLENTIS_FFMPEG_WRAPPER)
#undef ORLENTIS_FFMPEG_WRAPPER

} // namespace ff

} // namespace orlentis
