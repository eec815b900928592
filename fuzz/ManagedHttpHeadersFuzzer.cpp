#include "CameraPersistence/ManagedHttpHeaders.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// A configuration server's Retry-After and Content-Length: a wait is absent or finite within the
// clamp, whatever the bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'797'000'000, Qt::UTC);
    if (const auto delay = orlentis::ManagedHttpHeaders::retryAfter(bytes, now)) {
        if (!std::isfinite(*delay) || *delay < 0 || *delay > orlentis::ManagedHttpHeaders::maximumRetryAfter)
            std::abort();
    }
    (void)orlentis::ManagedHttpHeaders::contentLength(bytes);
    return 0;
}
