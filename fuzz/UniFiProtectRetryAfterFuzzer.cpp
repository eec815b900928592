#include "CameraProtect/UniFiProtectCameraLookup.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Retry-After values: always a finite wait within the cap.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto now = nimbra::Date::fromSecondsSinceReferenceDate(8e8);
    for (const double minimum : {1.0, 60.0}) {
        const double delay = orlentis::UniFiProtectCameraLookup::retryAfterDelay(text, now, minimum);
        if (!std::isfinite(delay) || delay < 0 || delay > orlentis::UniFiProtectCameraLookup::kMaximumRetryAfter)
            std::abort();
    }
    return 0;
}
