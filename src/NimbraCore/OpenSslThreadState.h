#pragma once

class QThread;

namespace nimbra {

// Has `thread` free its OpenSSL state as it ends, on its own thread, after its last deferred
// deletions and before QThread::wait() returns; call before starting it. A QThread wakes its
// waiters before the system thread runs its thread-specific destructors, and OpenSSL frees a
// thread's state in one of those, under a lock of its own: a thread ended just before the process
// exits would otherwise still be in there while exit() frees OpenSSL's globals and that lock.
void releaseOpenSslStateAsItEnds(QThread& thread);

} // namespace nimbra
