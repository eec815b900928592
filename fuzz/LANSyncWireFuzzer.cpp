#include "CameraLANSync/LANSyncWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;
using namespace orlentis::LANSyncWire;

// The messages another device sends (Hello, Reveal, Ready, Offer, Result) and the Offer's date.
// What decodes must encode and decode again to the same value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto hello = Hello::decode(bytes)) {
        const auto again = Hello::decode(hello->encode());
        if (!again || again->device != hello->device || again->publicKey != hello->publicKey
            || again->keyCommitment != hello->keyCommitment || again->protocolVersion != hello->protocolVersion)
            std::abort();
    }
    if (const auto reveal = Reveal::decode(bytes)) {
        if (Reveal::decode(reveal->encode())->publicKey != reveal->publicKey)
            std::abort();
    }
    (void)Ready::decode(bytes);
    if (const auto offer = Offer::decode(bytes)) {
        const auto again = Offer::decode(offer->encode());
        if (!again || !(again->snapshot == offer->snapshot))
            std::abort();
        (void)offer->snapshot.validate();
    }
    if (const auto result = Result::decode(bytes)) {
        if (Result::decode(result->encode()) != *result)
            std::abort();
    }
    const QString text = QString::fromUtf8(bytes);
    if (const auto date = isoDate(text)) {
        if (isoDateText(*date) != text)
            std::abort();
    }
    return 0;
}
