#pragma once

#include <memory>
#include <mutex>

namespace orlentis {

// Shares decoder worker threads among all streams of the process, so a mosaic of sixteen
// cameras does not start sixteen full sets of codec threads. A stream asks for what it would
// like and gets at most half of what is left (never less than one, which runs decoding on
// the stream's own decode thread); the threads return when the lease ends.
class DecoderThreadBudget {
public:
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        int threads() const { return m_threads; }

    private:
        friend class DecoderThreadBudget;
        Lease(std::shared_ptr<DecoderThreadBudget> budget, int threads);
        void release();

        std::shared_ptr<DecoderThreadBudget> m_budget;
        int m_threads = 1;
    };

    explicit DecoderThreadBudget(int capacity);

    // The process-wide budget: one thread per processor.
    static std::shared_ptr<DecoderThreadBudget> shared();

    static Lease acquire(const std::shared_ptr<DecoderThreadBudget>& budget, int wanted);

    int capacity() const { return m_capacity; }
    int inUse() const;

private:
    const int m_capacity;
    mutable std::mutex m_lock;
    int m_inUse = 0;
};

} // namespace orlentis
