#include "NimbraCore/OpenSslThreadState.h"

#include <QThread>
#include <QThreadStorage>

#include <dlfcn.h>

namespace nimbra {

namespace {

void releaseCallingThreadsState()
{
    // Only a libcrypto the process already has: a thread that never met TLS loads nothing.
    void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return;
    if (auto* stop = reinterpret_cast<void (*)()>(dlsym(library, "OPENSSL_thread_stop")))
        stop();
    dlclose(library);
}

// Deleted by Qt as the thread ends, after the thread's deferred deletions, before its waiters wake.
struct OpenSslStateRelease {
    ~OpenSslStateRelease() { releaseCallingThreadsState(); }
};

QThreadStorage<OpenSslStateRelease*>& releases()
{
    static QThreadStorage<OpenSslStateRelease*> storage;
    return storage;
}

} // namespace

void releaseOpenSslStateAsItEnds(QThread& thread)
{
    QObject::connect(&thread, &QThread::started, [] {
        if (!releases().hasLocalData())
            releases().setLocalData(new OpenSslStateRelease);
    });
}

} // namespace nimbra
