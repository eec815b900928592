#include "NimbraCore/ProgramModule.h"

#include "NimbraCore/NimbraLogger.h"

#include <climits>

#include <dlfcn.h>
#include <unistd.h>

namespace nimbra {

std::expected<std::string, QString> ProgramModule::besideExecutable(const char* file)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return std::unexpected(QStringLiteral("the program's own path is unknown"));
    std::string path(self, std::size_t(length));
    path.erase(path.rfind('/'));
    return path + "/../lib/orlentis/" + file;
}

void ProgramModule::logUnavailable(const char* category, const char* unavailable, const QString& why)
{
    NimbraLogger(QString::fromUtf8(category)).error(QString::fromUtf8(unavailable) + QStringLiteral(": ") + why);
}

std::expected<const void*, QString> ProgramModule::openTable(const std::string& path, const char* entry,
                                                             const void* (*tableOf)(void* function))
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::unexpected(QStringLiteral("the module did not load (%1)").arg(QString::fromLocal8Bit(::dlerror())));
    void* function = ::dlsym(handle, entry);
    const void* table = function ? tableOf(function) : nullptr;
    if (!table) {
        ::dlclose(handle);
        return std::unexpected(QStringLiteral("the module is of another build"));
    }
    return table;
}

} // namespace nimbra
