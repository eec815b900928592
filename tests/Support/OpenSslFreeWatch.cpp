#include "Support/OpenSslFreeWatch.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace orlentis::test::openSslFreeWatch {

namespace {

std::atomic<pid_t> g_watched{0};
std::atomic<bool> g_ended{false};
std::atomic<int> g_frees{0};
std::atomic<int> g_lateFrees{0};

void* library()
{
    static void* handle = dlopen("libcrypto.so.3", RTLD_NOW);
    return handle;
}

void* allocate(std::size_t size, const char*, int)
{
    return std::malloc(size);
}

void* reallocate(void* block, std::size_t size, const char*, int)
{
    return std::realloc(block, size);
}

void release(void* block, const char*, int)
{
    if (block && g_watched.load() == gettid()) {
        ++g_frees;
        if (g_ended.load())
            ++g_lateFrees;
    }
    std::free(block);
}

// Destroyed after QThread's own end, before the system thread's thread-specific destructors.
struct ExitDelay {
    std::chrono::milliseconds delay{0};
    ~ExitDelay() { std::this_thread::sleep_for(delay); }
};

} // namespace

bool start()
{
    using SetMemoryFunctions = int (*)(decltype(&allocate), decltype(&reallocate), decltype(&release));
    if (!library())
        return false;
    auto* set = reinterpret_cast<SetMemoryFunctions>(dlsym(library(), "CRYPTO_set_mem_functions"));
    return set && set(&allocate, &reallocate, &release) == 1;
}

void useOpenSslOnThisThread(std::chrono::milliseconds delay)
{
    g_ended = false;
    g_watched = gettid();
    thread_local ExitDelay exitDelay;
    exitDelay.delay = delay;
    using RandomBytes = int (*)(unsigned char*, int);
    auto* randomBytes = reinterpret_cast<RandomBytes>(dlsym(library(), "RAND_bytes"));
    unsigned char bytes[16];
    if (randomBytes)
        randomBytes(bytes, sizeof bytes);
}

void markEnded()
{
    g_ended = true;
}

bool waitUntilThreadGone(std::chrono::milliseconds timeout)
{
    const QString task = QStringLiteral("/proc/self/task/%1").arg(g_watched.load());
    QDeadlineTimer deadline(timeout);
    while (QFileInfo::exists(task)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

int frees()
{
    return g_frees.load();
}

int lateFrees()
{
    return g_lateFrees.load();
}

} // namespace orlentis::test::openSslFreeWatch
