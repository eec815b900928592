#include "CameraCapture/CaptureBufferBudget.h"

#include "NimbraCore/ProcessWide.h"

namespace orlentis {

CaptureBufferBudget& CaptureBufferBudget::shared()
{
    // Never released: recorders may outlive main().
    static auto* budget = new nimbra::ProcessWide<CaptureBufferBudget>(
        [] { return nimbra::neverDeleted(new CaptureBufferBudget()); });
    return **budget;
}

bool CaptureBufferBudget::reserve(std::int64_t bytes)
{
    std::lock_guard lock(m_lock);
    if (bytes < 0 || bytes > m_limit - m_used)
        return false;
    m_used += bytes;
    return true;
}

void CaptureBufferBudget::release(std::int64_t bytes)
{
    std::lock_guard lock(m_lock);
    m_used -= bytes;
}

std::int64_t CaptureBufferBudget::used() const
{
    std::lock_guard lock(m_lock);
    return m_used;
}

} // namespace orlentis
