#include "CameraRTSP/RtspMediaThreadPool.h"

#include "NimbraCore/OpenSslThreadState.h"
#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/QueuedCall.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>

namespace orlentis {

namespace {

// The pool while it exists: a post routine of a static application object may run after the
// pool's own static was destroyed.
std::atomic<RtspMediaThreadPool*> g_pool{nullptr};

} // namespace

RtspMediaThreadPool& RtspMediaThreadPool::shared()
{
    // Threads handed out in turn: nothing a test case could tell from a fresh pool's.
    static nimbra::ProcessWide<RtspMediaThreadPool> pool(
        [] { return std::shared_ptr<RtspMediaThreadPool>(new RtspMediaThreadPool); },
        nimbra::ProcessWide<RtspMediaThreadPool>::Forgotten::stay);
    return *pool;
}

RtspMediaThreadPool::RtspMediaThreadPool()
    // Receiving and depacketizing is light; half the cores, between 2 and 8, leave the decoders room.
    : m_capacity(static_cast<std::size_t>(std::clamp(QThread::idealThreadCount() / 2, 2, 8)))
{
    g_pool = this;
}

RtspMediaThreadPool::~RtspMediaThreadPool()
{
    g_pool = nullptr;
    for (const auto& thread : m_threads) {
        thread->quit();
        thread->wait();
    }
}

QThread* RtspMediaThreadPool::nextThread()
{
    std::lock_guard lock(m_mutex);
    if (m_threads.empty())
        qAddPostRoutine(&RtspMediaThreadPool::finishForExit);
    if (m_threads.size() < m_capacity) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("Orlentis.RtspVideoSession.%1").arg(m_threads.size() + 1));
        // RTSPS sessions use OpenSSL here, and the threads end as the process exits.
        nimbra::releaseOpenSslStateAsItEnds(*thread);
        thread->start();
        m_threads.push_back(std::move(thread));
        return m_threads.back().get();
    }
    QThread* thread = m_threads[m_next % m_threads.size()].get();
    ++m_next;
    return thread;
}

void RtspMediaThreadPool::finishForExit()
{
    if (auto* pool = g_pool.load())
        pool->finish();
}

void RtspMediaThreadPool::finish()
{
    std::vector<std::unique_ptr<QThread>> threads;
    {
        std::lock_guard lock(m_mutex);
        threads = std::exchange(m_threads, {});
        m_next = 0;
    }
    for (const auto& thread : threads) {
        // Queued behind everything posted before; what that deletes later is deleted as the
        // thread ends.
        auto* context = new QObject;
        context->moveToThread(thread.get());
        nimbra::queueCall(context, [context] {
            context->deleteLater();
            QThread::currentThread()->quit();
        });
    }
    for (const auto& thread : threads)
        thread->wait();
    std::lock_guard lock(m_mutex);
    for (auto& thread : threads)
        m_finishedThreads.push_back(std::move(thread));
}

} // namespace orlentis
