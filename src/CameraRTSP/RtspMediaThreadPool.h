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

    // Lets every media thread run what was posted to it so far (a released session's clean-up,
    // the engine it then deletes), ends it and waits for it; the next session starts new threads.
    // Runs by itself when the application object is destroyed (a post routine added with the first
    // thread): static objects the threads still use, such as the logger's, go after that.
    static void finishForExit();

private:
    RtspMediaThreadPool();
    void finish();

    std::mutex m_mutex;
    std::size_t m_capacity = 1;
    std::size_t m_next = 0;
    std::vector<std::unique_ptr<QThread>> m_threads;
    // Ended threads are kept: objects a session still held may name them as their thread.
    std::vector<std::unique_ptr<QThread>> m_finishedThreads;
};

} // namespace orlentis
