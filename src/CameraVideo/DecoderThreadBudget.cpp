#include "CameraVideo/DecoderThreadBudget.h"

#include "NimbraCore/ProcessWide.h"

#include <algorithm>
#include <thread>

namespace orlentis {

DecoderThreadBudget::Lease::Lease(std::shared_ptr<DecoderThreadBudget> budget, int threads)
    : m_budget(std::move(budget)), m_threads(threads)
{
}

DecoderThreadBudget::Lease::Lease(Lease&& other) noexcept
    : m_budget(std::move(other.m_budget)), m_threads(other.m_threads)
{
    other.m_threads = 1;
}

DecoderThreadBudget::Lease& DecoderThreadBudget::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::move(other.m_budget);
        m_threads = other.m_threads;
        other.m_threads = 1;
    }
    return *this;
}

DecoderThreadBudget::Lease::~Lease()
{
    release();
}

void DecoderThreadBudget::Lease::release()
{
    if (!m_budget)
        return;
    std::lock_guard lock(m_budget->m_lock);
    m_budget->m_inUse -= m_threads;
    m_budget.reset();
}

DecoderThreadBudget::DecoderThreadBudget(int capacity) : m_capacity(std::max(1, capacity)) {}

std::shared_ptr<DecoderThreadBudget> DecoderThreadBudget::shared()
{
    static nimbra::ProcessWide<DecoderThreadBudget> budget(
        [] { return std::make_shared<DecoderThreadBudget>(int(std::max(1u, std::thread::hardware_concurrency()))); },
        nimbra::ProcessWide<DecoderThreadBudget>::Forgotten::releaseOld);
    return budget.get();
}

DecoderThreadBudget::Lease DecoderThreadBudget::acquire(const std::shared_ptr<DecoderThreadBudget>& budget, int wanted)
{
    std::lock_guard lock(budget->m_lock);
    const int left = budget->m_capacity - budget->m_inUse;
    const int granted = std::clamp(std::min(wanted, (left + 1) / 2), 1, std::max(1, wanted));
    budget->m_inUse += granted;
    return Lease(budget, granted);
}

int DecoderThreadBudget::inUse() const
{
    std::lock_guard lock(m_lock);
    return m_inUse;
}

} // namespace orlentis
