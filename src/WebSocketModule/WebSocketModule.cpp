#include "WebSocketModule/WebSocketModule.h"

#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/ProgramModule.h"

namespace orlentis {

namespace {

constexpr const char* kModuleFile = "orlentis-websockets.so";
constexpr const char* kEntry = "orlentisWebSocketModule";

// What the log says, once, when the module is missing.
constexpr const char* kCategory = "Network";
constexpr const char* kUnavailable = "Websockets unavailable";

} // namespace

const WebSocketModule* WebSocketModule::open(const std::string& path)
{
    return nimbra::ProgramModule::orLogged(nimbra::ProgramModule::open<WebSocketModule>(path, kEntry), kCategory, kUnavailable);
}

const WebSocketModule* WebSocketModule::shared()
{
    // A loaded library's table: every test case would load the same.
    static nimbra::ProcessWide<const WebSocketModule> module(
        [] {
            return nimbra::neverDeleted(nimbra::ProgramModule::orLogged(
                nimbra::ProgramModule::openBesideExecutable<WebSocketModule>(kModuleFile, kEntry), kCategory,
                kUnavailable));
        },
        nimbra::ProcessWide<const WebSocketModule>::Forgotten::stay);
    return module.get().get();
}

WebSocketChannel* WebSocketModule::makeSharedChannel(QObject* parent, qint64 maximumMessageBytes)
{
    const WebSocketModule* module = shared();
    return module ? module->makeChannel(parent, maximumMessageBytes) : nullptr;
}

} // namespace orlentis
