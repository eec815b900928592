#include "CameraProtect/UniFiProtectRealtimeParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Realtime update messages: the payload never reaches past the message or the inflation bound.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView message(data, qsizetype(size));
    if (const auto payload = orlentis::UniFiProtectRealtimeParser::actionPayload(message)) {
        if (payload->isEmpty() || payload->size() > orlentis::UniFiProtectRealtimeParser::kMaximumInflatedPayload)
            std::abort();
        if (size > 2 && data[2] == 0 && payload->size() > qsizetype(size) - 8)
            std::abort();
    }
    (void)orlentis::UniFiProtectRealtimeParser::isConfigurationChange(message);
    return 0;
}
