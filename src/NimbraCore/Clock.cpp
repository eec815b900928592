#include "NimbraCore/Clock.h"

namespace nimbra {

namespace {
class SteadyClock final : public MonotonicClock {
public:
    TimePoint now() const override { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }
};

class SystemWallClock final : public WallClock {
public:
    Date now() const override { return Date::now(); }
};
} // namespace

std::shared_ptr<MonotonicClock> MonotonicClock::system()
{
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

std::shared_ptr<WallClock> WallClock::system()
{
    static const auto clock = std::make_shared<SystemWallClock>();
    return clock;
}

} // namespace nimbra
