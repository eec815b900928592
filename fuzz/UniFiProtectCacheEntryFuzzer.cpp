#include "CameraProtect/UniFiProtectCameraCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Camera cache files: an entry read back encodes to one that reads the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Entry = orlentis::UniFiProtectCameraCache::Entry;
    const auto entry = Entry::decode(QByteArrayView(data, qsizetype(size)));
    if (!entry)
        return 0;
    const auto again = Entry::fromJson(entry->toJson());
    if (!again || again->connection != entry->connection || again->streamDates != entry->streamDates
        || again->bootstrap.cameras != entry->bootstrap.cameras)
        std::abort();
    return 0;
}
