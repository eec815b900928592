#include "CameraProtect/UniFiProtectBootstrap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Console bootstrap documents: what decodes must encode to a document that decodes the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto bootstrap = orlentis::UniFiProtectBootstrap::decode(QByteArrayView(data, qsizetype(size)));
    if (!bootstrap)
        return 0;
    const auto again = orlentis::UniFiProtectBootstrap::fromJson(bootstrap->toJson());
    if (!again || again->nvr != bootstrap->nvr || again->cameras != bootstrap->cameras
        || again->lastUpdateId != bootstrap->lastUpdateId)
        std::abort();
    return 0;
}
