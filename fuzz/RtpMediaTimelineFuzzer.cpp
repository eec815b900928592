// Drives the media timeline with arbitrary timestamps, clock rates, receive instants and sender
// reports of both tracks: its 64-bit time arithmetic must neither overflow nor go invalid for a
// usable clock rate.
#include "RTPDepacketizing/RtpMediaTimeline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

template <typename T>
T take(const std::uint8_t*& data, std::size_t& size)
{
    T value{};
    const std::size_t count = std::min(sizeof(T), size);
    std::memcpy(&value, data, count);
    data += count;
    size -= count;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orlentis::RtpMediaTimeline timeline;
    std::uint64_t receivedAt = 0;
    while (size > 0) {
        const auto op = take<std::uint8_t>(data, size);
        const auto track = (op & 1) ? orlentis::RtpMediaTrack::video : orlentis::RtpMediaTrack::audio;
        // Mostly real rates, sometimes any 32-bit value, including 0 and beyond 2^31 - 1.
        const std::int64_t clockRate = (op & 2) ? take<std::uint32_t>(data, size) : ((op & 4) ? 90000 : 8000);
        receivedAt += take<std::uint16_t>(data, size) * std::uint64_t(1000);
        switch ((op >> 3) % 4) {
        case 0: {
            const auto seconds = take<std::uint32_t>(data, size);
            const auto fraction = take<std::uint32_t>(data, size);
            const auto rtp = take<std::uint32_t>(data, size);
            timeline.recordSenderReport({7, {seconds, fraction}, rtp, 0, 0}, track, clockRate, receivedAt);
            break;
        }
        case 1:
            timeline.reset(track);
            break;
        default: {
            const auto time = timeline.presentationTime(track, take<std::uint32_t>(data, size), clockRate, receivedAt);
            if (!time.isValid())
                std::abort();
            break;
        }
        }
    }
    return 0;
}
