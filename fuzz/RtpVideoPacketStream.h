// Splits fuzz input into a stream of RTP packets for the video depacketizer fuzzers: each packet
// is a control byte (bit 0 marker, bit 1 next timestamp, bit 2 skip a sequence number), a length
// byte and that many payload bytes.
#pragma once

#include "RTPDepacketizing/RtpPacket.h"

#include <cstddef>
#include <cstdint>

namespace orlentis::fuzz {

template <typename Consumer>
void forEachPacket(const std::uint8_t* data, std::size_t size, Consumer&& consume)
{
    RtpPacket packet;
    packet.timestamp = 0xFFFFF000; // wraps during longer inputs
    std::size_t offset = 0;
    while (offset + 2 <= size) {
        const std::uint8_t control = data[offset];
        const std::size_t length = std::min<std::size_t>(data[offset + 1], size - offset - 2);
        packet.marker = control & 1;
        if (control & 2)
            packet.timestamp += 3000;
        packet.sequenceNumber = static_cast<std::uint16_t>(packet.sequenceNumber + ((control & 4) ? 2 : 1));
        packet.payload = QByteArrayView(reinterpret_cast<const char*>(data + offset + 2), qsizetype(length));
        consume(packet);
        offset += 2 + length;
    }
}

} // namespace orlentis::fuzz
