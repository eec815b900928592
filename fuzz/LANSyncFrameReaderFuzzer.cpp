#include "CameraLANSync/LANSyncFrameReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// A LAN sync peer's byte stream in chunks of any size: the first byte picks the limit and the
// chunking. A frame is complete exactly when its announced bytes arrived, never above the limit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::int64_t limit = std::int64_t(data[0]) * 97;
    const qsizetype chunk = 1 + data[1] % 16;
    QByteArrayView stream(reinterpret_cast<const char*>(data) + 2, qsizetype(size) - 2);
    LANSyncFrameReader reader(limit);
    qsizetype offset = 0;
    while (offset < stream.size()) {
        const qsizetype taken = reader.feed(stream.sliced(offset, std::min(chunk, stream.size() - offset)));
        if (taken == 0) {
            if (!reader.isComplete() && !reader.error())
                std::abort();
            if (reader.isComplete()) {
                if (reader.takePayload().size() > limit)
                    std::abort();
                reader = LANSyncFrameReader(limit);
                continue;
            }
            break;
        }
        offset += taken;
    }
    return 0;
}
