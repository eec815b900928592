#include "FFmpegRuntime/FFmpegLibraries.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <optional>

namespace orlentis {

namespace {

// What a function answers while FFmpeg is unavailable: no object, a failure status, nothing.
template <typename Pointer>
struct Unavailable;

template <typename Result, typename... Arguments>
struct Unavailable<Result (*)(Arguments...)> {
    static Result call(Arguments...)
    {
        if constexpr (std::is_void_v<Result>)
            return;
        else if constexpr (std::is_integral_v<Result> && std::is_signed_v<Result>)
            return Result(AVERROR(ENOSYS));
        else
            return Result{};
    }
};

const FFmpegFunctions& unavailableFunctions()
{
    static const FFmpegFunctions table = [] {
        FFmpegFunctions functions;
#define ORLENTIS_FFMPEG_STAND_IN(library, function) \
    functions.function = &Unavailable<decltype(&::function)>::call;
        ORLENTIS_FFMPEG_FUNCTIONS(ORLENTIS_FFMPEG_STAND_IN)
#undef ORLENTIS_FFMPEG_STAND_IN
        return functions;
    }();
    return table;
}

QString failure(const char* reason)
{
    return QStringLiteral("FFmpeg could not be loaded (%1).")
        .arg(reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown error"));
}

} // namespace

FFmpegLibraries::Sonames FFmpegLibraries::defaultSonames()
{
    Sonames names;
    names[std::size_t(FFmpegLibrary::avutil)] = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
    names[std::size_t(FFmpegLibrary::swresample)] = "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR);
    names[std::size_t(FFmpegLibrary::swscale)] = "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR);
    names[std::size_t(FFmpegLibrary::avcodec)] = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    names[std::size_t(FFmpegLibrary::avformat)] = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    return names;
}

namespace {

std::mutex& sharedSonamesLock()
{
    static std::mutex lock;
    return lock;
}

// The sonames the process's libraries are made with, until they are made.
std::optional<FFmpegLibraries::Sonames>& sharedSonames()
{
    static std::optional<FFmpegLibraries::Sonames> sonames = FFmpegLibraries::defaultSonames();
    return sonames;
}

} // namespace

FFmpegLibraries& FFmpegLibraries::shared()
{
    // Never destroyed: the loader thread may still run while the process exits.
    static FFmpegLibraries* const libraries = [] {
        std::lock_guard lock(sharedSonamesLock());
        auto* made = new FFmpegLibraries(std::move(*sharedSonames()));
        sharedSonames().reset();
        return made;
    }();
    return *libraries;
}

bool FFmpegLibraries::useSharedSonames(Sonames sonames)
{
    std::lock_guard lock(sharedSonamesLock());
    if (!sharedSonames())
        return false;
    sharedSonames() = std::move(sonames);
    return true;
}

FFmpegLibraries::FFmpegLibraries(Sonames sonames)
    : m_sonames(std::move(sonames))
{
}

FFmpegLibraries::~FFmpegLibraries()
{
    if (m_loader.joinable())
        m_loader.join();
}

void FFmpegLibraries::startLoading()
{
    if (m_started.exchange(true) || m_finished.load(std::memory_order_acquire))
        return;
    m_loader = std::thread([this] {
        pthread_setname_np(pthread_self(), "Orlentis.FFmpeg");
        loadOnce();
    });
}

std::expected<void, QString> FFmpegLibraries::load()
{
    if (!m_finished.load(std::memory_order_acquire))
        loadOnce();
    if (!m_error.isEmpty())
        return std::unexpected(m_error);
    return {};
}

void FFmpegLibraries::loadOnce()
{
    // Whoever comes first loads; everyone else waits here until it is done.
    std::call_once(m_once, [this] {
        std::array<void*, kFFmpegLibraryCount> handles{};
        QString error;
        // RTLD_LOCAL: nothing of ours looks their symbols up globally, and they stay out of the way
        // of other libraries' symbol resolution.
        for (std::size_t library = 0; library < kFFmpegLibraryCount && error.isEmpty(); ++library) {
            handles[library] = ::dlopen(m_sonames[library].c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handles[library])
                error = failure(::dlerror());
        }
        FFmpegFunctions functions;
        const auto resolve = [&](FFmpegLibrary library, const char* name) -> void* {
            if (!error.isEmpty())
                return nullptr;
            ::dlerror();
            void* symbol = ::dlsym(handles[std::size_t(library)], name);
            if (!symbol)
                error = failure(::dlerror());
            return symbol;
        };
#define ORLENTIS_FFMPEG_RESOLVE(library, function) \
    functions.function = reinterpret_cast<decltype(&::function)>(resolve(FFmpegLibrary::library, #function));
        ORLENTIS_FFMPEG_FUNCTIONS(ORLENTIS_FFMPEG_RESOLVE)
#undef ORLENTIS_FFMPEG_RESOLVE
        // Opened libraries stay open even after a failure: unloading FFmpeg is not safe, and a
        // process that links it holds them anyway.
        if (error.isEmpty()) {
            m_loaded = functions;
            m_table = &m_loaded;
        } else {
            m_error = error;
            m_table = &unavailableFunctions();
        }
        m_finished.store(true, std::memory_order_release);
    });
}

} // namespace orlentis
