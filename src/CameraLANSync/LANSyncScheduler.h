#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace orlentis {

// The deadlines of LAN sync (15 s steps, the 300 s decision, the 310 s Result wait), on the
// main thread. Injected so tests can move time by hand instead of waiting minutes.
class LANSyncScheduler {
public:
    using Token = std::uint64_t;
    virtual ~LANSyncScheduler() = default;

    // Runs `work` on the main thread once `delay` has passed on the monotonic clock.
    virtual Token schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    virtual void cancel(Token token) = 0;

    static std::shared_ptr<LANSyncScheduler> system();
};

// Time that moves only when told to; due work runs in order of its deadline.
class ManualLANSyncScheduler final : public LANSyncScheduler {
public:
    Token schedule(std::chrono::milliseconds delay, std::function<void()> work) override;
    void cancel(Token token) override;
    void advance(std::chrono::milliseconds by);
    std::size_t pendingCount() const { return m_work.size(); }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> work;
    };
    std::chrono::milliseconds m_now{0};
    Token m_next = 1;
    std::map<Token, Entry> m_work;
};

} // namespace orlentis
