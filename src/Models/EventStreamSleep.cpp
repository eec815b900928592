#include "Models/EventStreamSleep.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <algorithm>

namespace orlentis {

QCoro::Task<bool> EventStreamSleep::sleep(std::chrono::milliseconds duration, std::chrono::milliseconds slice,
                                          std::shared_ptr<const bool> alive, std::shared_ptr<const bool> cancelled,
                                          Sleeper sleeper)
{
    using namespace std::chrono_literals;
    if (sleeper) {
        co_await sleeper(duration);
        co_return *alive && !*cancelled;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    while (!*cancelled) {
        const auto left = duration - std::chrono::milliseconds(elapsed.elapsed());
        if (left <= 0ms)
            co_return true;
        co_await QCoro::sleepFor(std::min(left, slice));
        if (!*alive)
            co_return false;
    }
    co_return false;
}

} // namespace orlentis
