#include "NimbraCore/ExactJsonValue.h"
#include "SpaceMembership/SpaceMembershipLog.h"
#include "SpaceMembership/SpaceMembershipReducer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// A membership log (or one operation) from another device: decoding is bounded, what decodes
// writes a stored form that reads back as the same operations, and replay, with or without
// signature checks, ends in a result or an error.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto operation = SpaceMembershipLog::decodeOperation(bytes)) {
        if (auto stored = SpaceMembershipLog::encodeOperation(*operation)) {
            const auto again = SpaceMembershipLog::decodeOperation(*stored);
            if (!again || !(*again == *operation))
                std::abort();
        }
        (void)operation->membershipHead();
    }
    if (auto log = SpaceMembershipLog::decodeOperations(bytes)) {
        (void)SpaceMembershipReducer::replay(*log);
        if (auto result = SpaceMembershipReducer::replay(*log, SpaceMembershipReplayOptions::unverified()))
            (void)result->toJson();
    }
    // The exact reader itself: what it reads, it writes in a form that reads back the same.
    if (auto json = nimbra::json::ExactJsonValue::read(bytes)) {
        const QByteArray written = json->write();
        const auto again = nimbra::json::ExactJsonValue::read(written);
        if (!again || again->write() != written)
            std::abort();
    }
    return 0;
}
