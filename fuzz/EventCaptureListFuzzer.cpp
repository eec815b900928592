#include "CameraEvents/EventCaptureList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// fuzz-link: CameraEvents
// A capture list lies in a folder anyone with the user's rights may write: a list that decodes
// stays within its bound and reads back the same after encoding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto references = orlentis::EventCaptureList::decode(QByteArrayView(data, qsizetype(size)));
    if (!references)
        return 0;
    if (references->size() > orlentis::EventCaptureList::kReferenceLimit)
        std::abort();
    const auto bytes = orlentis::EventCaptureList::encode(*references);
    if (!bytes)
        return 0; // a date that is not finite cannot be written
    const auto again = orlentis::EventCaptureList::decode(*bytes);
    if (!again || *again != *references)
        std::abort();
    return 0;
}
