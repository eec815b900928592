#include "OrlentisPlaybackWindows/FreedMemoryRelease.h"

#include "CameraVideo/DecoderMemoryWarmup.h"
#include "NimbraCore/ProcessWide.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <malloc.h>

namespace orlentis {

namespace {
// Long enough for the sinks' threads to have let go of what the window held.
constexpr int kSettleMilliseconds = 3000;
// Large enough that the per-packet and per-frame buffers stay in the arenas (no mapping per frame).
constexpr int kReturnedBlockBytes = 1024 * 1024;

// The process's pending release, a timer the application owns. Forgotten (between test cases), it
// ends with it: a release asked for by one case never runs in the next.
struct PendingRelease {
    QPointer<QTimer> timer;

    ~PendingRelease() { delete timer.data(); }
};

std::shared_ptr<PendingRelease> pendingRelease()
{
    static nimbra::ProcessWide<PendingRelease> release([] { return std::make_shared<PendingRelease>(); },
                                                       nimbra::ProcessWide<PendingRelease>::Forgotten::releaseOld);
    return release.get();
}

} // namespace

void releaseFreedMemorySoon()
{
    auto* application = QCoreApplication::instance();
    if (!application)
        return;
    const auto pending = pendingRelease();
    if (!pending->timer) {
        pending->timer = new QTimer(application);
        pending->timer->setSingleShot(true);
        pending->timer->setInterval(kSettleMilliseconds);
        QObject::connect(pending->timer, &QTimer::timeout, [] { ::malloc_trim(0); });
    }
    pending->timer->start();
}

void keepFreedMemoryReturnable()
{
    ::mallopt(M_MMAP_THRESHOLD, kReturnedBlockBytes);
    ::mallopt(M_TRIM_THRESHOLD, kReturnedBlockBytes);
    skipDecoderMemoryWarmup();
}

} // namespace orlentis
