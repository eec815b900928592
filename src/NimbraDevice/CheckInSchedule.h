#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace nimbra {

// When the account models check in with the service: a day after a success, and after failures
// 5 minutes doubled per further failure, at most an hour. Monotonic durations.
class CheckInSchedule {
public:
    CheckInSchedule() = delete;

    static constexpr std::chrono::seconds interval{86'400};

    // Zero when there was no success yet or the interval has passed.
    static std::chrono::nanoseconds untilDue(std::optional<std::chrono::nanoseconds> sinceLastSuccess);
    // 5, 10, 20, 40, then 60 minutes; counts of 1 or less give 5.
    static std::chrono::minutes retryDelay(std::int64_t failures);
};

} // namespace nimbra
