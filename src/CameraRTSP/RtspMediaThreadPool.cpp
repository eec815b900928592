#include "CameraRTSP/RtspMediaThreadPool.h"

#include <algorithm>

namespace orlentis {

RtspMediaThreadPool& RtspMediaThreadPool::shared()
{
    static RtspMediaThreadPool pool;
    return pool;
}

RtspMediaThreadPool::RtspMediaThreadPool()
    // Receiving and depacketizing is light; half the cores, between 2 and 8, leave the decoders room.
    : m_capacity(static_cast<std::size_t>(std::clamp(QThread::idealThreadCount() / 2, 2, 8)))
{
}

RtspMediaThreadPool::~RtspMediaThreadPool()
{
    for (const auto& thread : m_threads) {
        thread->quit();
        thread->wait();
    }
}

QThread* RtspMediaThreadPool::nextThread()
{
    std::lock_guard lock(m_mutex);
    if (m_threads.size() < m_capacity) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("Orlentis.RtspVideoSession.%1").arg(m_threads.size() + 1));
        thread->start();
        m_threads.push_back(std::move(thread));
        return m_threads.back().get();
    }
    QThread* thread = m_threads[m_next % m_threads.size()].get();
    ++m_next;
    return thread;
}

} // namespace orlentis
