#pragma once

#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace orlentis {

// The media threads RTSP sessions live on: a few threads sized by the machine, shared round-robin,
// so a mosaic of many cameras does not make a thread per camera. Each thread runs an event loop
// that serves the sockets, notifiers and timers of its sessions.
class RtspMediaThreadPool {
public:
    static RtspMediaThreadPool& shared();

    ~RtspMediaThreadPool();

    QThread* nextThread();
    std::size_t capacity() const { return m_capacity; }

private:
    RtspMediaThreadPool();

    std::mutex m_mutex;
    std::size_t m_capacity = 1;
    std::size_t m_next = 0;
    std::vector<std::unique_ptr<QThread>> m_threads;
};

} // namespace orlentis
