#include "WebSocketModule/WebSocketModule.h"

#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProgramModule.h"

namespace orlentis {

namespace {

constexpr const char* kModuleFile = "orlentis-websockets.so";
constexpr const char* kEntry = "orlentisWebSocketModule";

const WebSocketModule* logged(const std::expected<const WebSocketModule*, QString>& module)
{
    if (module)
        return *module;
    nimbra::NimbraLogger(QStringLiteral("Network")).error(QStringLiteral("Websockets unavailable: ") + module.error());
    return nullptr;
}

} // namespace

const WebSocketModule* WebSocketModule::open(const std::string& path)
{
    return logged(nimbra::ProgramModule::open<WebSocketModule>(path, kEntry));
}

const WebSocketModule* WebSocketModule::shared()
{
    static const WebSocketModule* const module = logged(
        nimbra::ProgramModule::openBesideExecutable<WebSocketModule>(kModuleFile, kEntry));
    return module;
}

WebSocketChannel* WebSocketModule::makeSharedChannel(QObject* parent, qint64 maximumMessageBytes)
{
    const WebSocketModule* module = shared();
    return module ? module->makeChannel(parent, maximumMessageBytes) : nullptr;
}

} // namespace orlentis
