#pragma once

#include <chrono>
#include <optional>

namespace orlentis {

// How often a session sends its keep-alive: half the session timeout, between 1 and 20 seconds.
class RtspKeepAlivePolicy {
public:
    RtspKeepAlivePolicy() = delete;

    static constexpr std::chrono::milliseconds minimumInterval{1000};
    static constexpr std::chrono::milliseconds maximumInterval{20000};

    // No timeout counts as 60 seconds, zero or less as 0.
    static std::chrono::milliseconds interval(std::optional<int> sessionTimeoutSeconds);
};

} // namespace orlentis
