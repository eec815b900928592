#pragma once

#include <cstdint>
#include <optional>

namespace orlentis {

// Replay state of one source: the highest accepted packet index and which of the 63 indexes
// below it were accepted (bit d stands for highest - d).
struct SrtpReplayWindow {
    std::optional<std::uint64_t> highest;
    std::uint64_t bitmap = 0;

    bool accepts(std::uint64_t index) const;
    void record(std::uint64_t index);

    bool operator==(const SrtpReplayWindow&) const = default;
};

} // namespace orlentis
