#include "FFmpegLibraries/FFmpegLibraries.h"

#include "FFmpegLibraries/FFmpegLogBridge.h"
#include "NimbraCore/NimbraLogger.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include <QString>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include <dlfcn.h>

namespace orlentis::FFmpegLibraries {

namespace {

struct Library {
    const char* name;
    // Another major version lays its structures out differently: only the one these headers describe will do.
    const char* file;
    void* handle = nullptr;
};

struct Loaded {
    std::array<Library, 4> libraries{{
        {"avutil", "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)},
        {"avcodec", "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)},
        {"swscale", "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)},
        {"swresample", "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)},
    }};
    QString failure;
};

const Loaded& loaded()
{
    static const Loaded result = [] {
        const auto started = std::chrono::steady_clock::now();
        Loaded opened;
        for (Library& library : opened.libraries) {
            // Bound now: the relocations happen here, off the path of the first decode.
            library.handle = ::dlopen(library.file, RTLD_NOW | RTLD_LOCAL);
            if (!library.handle) {
                opened.failure = QString::fromLocal8Bit(::dlerror());
                break;
            }
        }
        const nimbra::NimbraLogger logger(QStringLiteral("VideoDisplay"));
        if (!opened.failure.isEmpty()) {
            logger.error(QStringLiteral("FFmpeg could not be loaded: ") + opened.failure);
            return opened;
        }
        logger.info(QStringLiteral("FFmpeg loaded ms=%1")
                        .arg(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
        // Straight from the library: the forwarder would wait for this very initialisation.
        const auto setCallback = reinterpret_cast<decltype(&::av_log_set_callback)>(
            ::dlsym(opened.libraries[0].handle, "av_log_set_callback"));
        if (setCallback)
            setCallback(ffmpegLogBridge);
        return opened;
    }();
    return result;
}

} // namespace

void preloadInBackground()
{
    // Joined at exit, so that a short run never ends inside the loader.
    static std::jthread preloader;
    static std::once_flag once;
    std::call_once(once, [] { preloader = std::jthread([] { loaded(); }); });
}

bool load()
{
    return loaded().failure.isEmpty();
}

void* function(const char* library, const char* name)
{
    const Loaded& libraries = loaded();
    void* address = nullptr;
    for (const Library& candidate : libraries.libraries) {
        if (candidate.handle && std::string_view(candidate.name) == library)
            address = ::dlsym(candidate.handle, name);
    }
    if (!address) {
        // Nothing sensible can stand in for a decoder library: end as the loader would have at start.
        std::fprintf(stderr, "orlentis: FFmpeg function %s is not available (%s)\n", name,
                     libraries.failure.isEmpty() ? "missing from its library" : qPrintable(libraries.failure));
        std::abort();
    }
    return address;
}

} // namespace orlentis::FFmpegLibraries
