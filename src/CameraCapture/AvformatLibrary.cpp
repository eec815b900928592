#include "CameraCapture/AvformatLibrary.h"

#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProcessWide.h"

#include <optional>
#include <type_traits>

#include <dlfcn.h>

namespace orlentis {

const AvformatLibrary* AvformatLibrary::shared()
{
    // A loaded library's functions: every test case would load the same.
    static nimbra::ProcessWide<const AvformatLibrary> library([]() -> std::shared_ptr<const AvformatLibrary> {
        const nimbra::NimbraLogger logger(QStringLiteral("Capture"));
        // Another major version lays its structures out differently: only this one will do.
        void* handle = ::dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            logger.error(QStringLiteral("Could not load libavformat: ") + QString::fromLocal8Bit(::dlerror()));
            return nullptr;
        }
        AvformatLibrary bound;
        bool complete = true;
        const auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(handle, name));
            complete = complete && slot;
        };
        bind(bound.allocOutputContext2, "avformat_alloc_output_context2");
        bind(bound.newStream, "avformat_new_stream");
        bind(bound.freeContext, "avformat_free_context");
        bind(bound.writeHeader, "avformat_write_header");
        bind(bound.interleavedWriteFrame, "av_interleaved_write_frame");
        bind(bound.writeTrailer, "av_write_trailer");
        bind(bound.openIO, "avio_open2");
        bind(bound.closeIO, "avio_closep");
        bind(bound.flushIO, "avio_flush");
        bind(bound.findInputFormat, "av_find_input_format");
        bind(bound.openInput, "avformat_open_input");
        bind(bound.closeInput, "avformat_close_input");
        if (!complete) {
            logger.error(QStringLiteral("libavformat lacks a function recording needs"));
            ::dlclose(handle);
            return nullptr;
        }
        return std::make_shared<const AvformatLibrary>(bound); // the library stays loaded for the life of the process
    }, nimbra::ProcessWide<const AvformatLibrary>::Forgotten::stay);
    return library.get().get();
}

} // namespace orlentis
