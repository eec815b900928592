#include "MultimediaModule/MultimediaModule.h"

#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProgramModule.h"

namespace orlentis {

namespace {

constexpr const char* kModuleFile = "orlentis-multimedia.so";
constexpr const char* kEntry = "orlentisMultimediaModule";

const MultimediaModule* logged(const std::expected<const MultimediaModule*, QString>& module)
{
    if (module)
        return *module;
    nimbra::NimbraLogger(QStringLiteral("Audio")).error(QStringLiteral("Sound devices unavailable: ") + module.error());
    return nullptr;
}

} // namespace

const MultimediaModule* MultimediaModule::open(const std::string& path)
{
    return logged(nimbra::ProgramModule::open<MultimediaModule>(path, kEntry));
}

const MultimediaModule* MultimediaModule::shared()
{
    static const MultimediaModule* const module = logged(
        nimbra::ProgramModule::openBesideExecutable<MultimediaModule>(kModuleFile, kEntry));
    return module;
}

} // namespace orlentis
