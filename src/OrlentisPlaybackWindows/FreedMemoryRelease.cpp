#include "OrlentisPlaybackWindows/FreedMemoryRelease.h"

#include "CameraVideo/DecoderMemoryWarmup.h"

#include <QCoreApplication>
#include <QTimer>

#include <malloc.h>

namespace orlentis {

namespace {
// Long enough for the sinks' threads to have let go of what the window held.
constexpr int kSettleMilliseconds = 3000;
// Large enough that the per-packet and per-frame buffers stay in the arenas (no mapping per frame).
constexpr int kReturnedBlockBytes = 1024 * 1024;
} // namespace

void releaseFreedMemorySoon()
{
    auto* application = QCoreApplication::instance();
    if (!application)
        return;
    static QTimer* timer = [application] {
        auto* made = new QTimer(application);
        made->setSingleShot(true);
        made->setInterval(kSettleMilliseconds);
        QObject::connect(made, &QTimer::timeout, [] { ::malloc_trim(0); });
        return made;
    }();
    timer->start();
}

void keepFreedMemoryReturnable()
{
    ::mallopt(M_MMAP_THRESHOLD, kReturnedBlockBytes);
    ::mallopt(M_TRIM_THRESHOLD, kReturnedBlockBytes);
    skipDecoderMemoryWarmup();
}

} // namespace orlentis
