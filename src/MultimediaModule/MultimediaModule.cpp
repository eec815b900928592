#include "MultimediaModule/MultimediaModule.h"

#include "NimbraCore/NimbraLogger.h"

#include <QString>

#include <climits>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace orlentis {

namespace {

// Beside the executables as built and as installed: bin/<program>, lib/orlentis/<module>.
constexpr const char* kModulePath = "/../lib/orlentis/orlentis-multimedia.so";

const MultimediaModule* openBesideExecutable()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        nimbra::NimbraLogger(QStringLiteral("Audio"))
            .error(QStringLiteral("Sound devices unavailable: the program's own path is unknown"));
        return nullptr;
    }
    std::string path(self, std::size_t(length));
    path.erase(path.rfind('/'));
    return MultimediaModule::open(path + kModulePath);
}

} // namespace

const MultimediaModule* MultimediaModule::open(const std::string& path)
{
    const nimbra::NimbraLogger logger(QStringLiteral("Audio"));
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        logger.error(QStringLiteral("Sound devices unavailable: the multimedia module did not load (%1)")
                         .arg(QString::fromLocal8Bit(::dlerror())));
        return nullptr;
    }
    // Never closed: its streams, microphones and watchers may outlive any owner here.
    using Entry = const MultimediaModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "orlentisMultimediaModule"));
    const MultimediaModule* module = entry ? entry() : nullptr;
    if (!module || module->version != kVersion) {
        logger.error(QStringLiteral("Sound devices unavailable: the multimedia module is of another build"));
        ::dlclose(handle);
        return nullptr;
    }
    return module;
}

const MultimediaModule* MultimediaModule::shared()
{
    static const MultimediaModule* const module = openBesideExecutable();
    return module;
}

} // namespace orlentis
