#include "MultimediaModule/MultimediaModule.h"

#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/ProgramModule.h"

namespace orlentis {

namespace {

constexpr const char* kModuleFile = "orlentis-multimedia.so";
constexpr const char* kEntry = "orlentisMultimediaModule";

// What the log says, once, when the module is missing.
constexpr const char* kCategory = "Audio";
constexpr const char* kUnavailable = "Sound devices unavailable";

} // namespace

const MultimediaModule* MultimediaModule::open(const std::string& path)
{
    return nimbra::ProgramModule::orLogged(nimbra::ProgramModule::open<MultimediaModule>(path, kEntry), kCategory, kUnavailable);
}

const MultimediaModule* MultimediaModule::shared()
{
    // A loaded library's table: every test case would load the same.
    static nimbra::ProcessWide<const MultimediaModule> module(
        [] {
            return nimbra::neverDeleted(nimbra::ProgramModule::orLogged(
                nimbra::ProgramModule::openBesideExecutable<MultimediaModule>(kModuleFile, kEntry), kCategory,
                kUnavailable));
        },
        nimbra::ProcessWide<const MultimediaModule>::Forgotten::stay);
    return module.get().get();
}

} // namespace orlentis
