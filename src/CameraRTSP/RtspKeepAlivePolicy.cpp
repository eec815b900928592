#include "CameraRTSP/RtspKeepAlivePolicy.h"

#include "CameraRTSP/RtspSessionHeader.h"

#include <algorithm>

namespace orlentis {

std::chrono::milliseconds RtspKeepAlivePolicy::interval(std::optional<int> sessionTimeoutSeconds)
{
    const std::int64_t timeout = std::max(sessionTimeoutSeconds.value_or(RtspSessionHeader::defaultTimeoutSeconds), 0);
    return std::clamp(std::chrono::milliseconds(timeout * 500), minimumInterval, maximumInterval);
}

} // namespace orlentis
