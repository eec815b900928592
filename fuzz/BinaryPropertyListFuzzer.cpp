#include "CameraPersistence/BinaryPropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// Snapshot files on disk: whatever decodes must encode and decode to the same dictionary.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto dictionary = BinaryPropertyList::decode(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!dictionary)
        return 0;
    const auto again = BinaryPropertyList::decode(BinaryPropertyList::encode(*dictionary));
    if (!again || *again != *dictionary)
        std::abort();
    return 0;
}
