#pragma once

#include <cstdint>

namespace orlentis {

// What a source has measured of its video's arrival since it started: the packets it missed
// (sequence gaps) and what they cost in pictures. A gap breaks the picture it falls in and every
// picture after it up to the next key frame; the seconds between the last whole picture and the key
// frame that ended the wait (or the newest packet, while it lasts) are pictures a person never saw.
struct LiveStreamReception {
    std::uint64_t videoPacketsReceived = 0;
    std::uint64_t videoPacketsLost = 0;
    double lostPictureSeconds = 0;

    bool operator==(const LiveStreamReception&) const = default;
};

} // namespace orlentis
