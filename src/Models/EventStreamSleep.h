#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace orlentis {

// The wait between an event stream's rounds, which the stream's stop() ends within one slice: timer
// sleeps of at most `slice`, the flags checked between them. A test's `sleeper` takes the place of
// the timer (awaited once for the whole duration). Main thread.
class EventStreamSleep {
public:
    using Sleeper = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // True once `duration` has passed; false when the run is `cancelled` or the stream no longer
    // `alive` first. Both flags are shared so that the wait may outlive the stream that began it.
    static QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::chrono::milliseconds slice,
                                   std::shared_ptr<const bool> alive, std::shared_ptr<const bool> cancelled,
                                   Sleeper sleeper = {});
};

} // namespace orlentis
