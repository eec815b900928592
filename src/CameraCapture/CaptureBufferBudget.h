#pragma once

#include <cstdint>
#include <mutex>

namespace orlentis {

// The one bound on media that capture holds in memory across the process: key frames waiting for
// a full-size decode and samples queued in every recorder. Its lock is always the innermost one.
class CaptureBufferBudget {
public:
    static constexpr std::int64_t kLimit = 67'108'864;

    static CaptureBufferBudget& shared();

    explicit CaptureBufferBudget(std::int64_t limit = kLimit) : m_limit(limit) {}
    CaptureBufferBudget(const CaptureBufferBudget&) = delete;
    CaptureBufferBudget& operator=(const CaptureBufferBudget&) = delete;

    // Granted only when it fits whole; a refusal is final, callers never wait for room.
    bool reserve(std::int64_t bytes);
    // Gives back exactly what one granted reservation took.
    void release(std::int64_t bytes);

    std::int64_t limit() const { return m_limit; }
    std::int64_t used() const;

private:
    mutable std::mutex m_lock;
    const std::int64_t m_limit;
    std::int64_t m_used = 0;
};

} // namespace orlentis
