// Splits fuzz input into a stream of RTP packets for the video depacketizer fuzzers: each packet
// is a control byte (bit 0 marker, bit 1 next timestamp, bit 2 skip a sequence number), a length
// byte and that many payload bytes.
#pragma once

#include "RTPDepacketizing/RtpPacket.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// Feeds the packet stream to an H.264 or H.265 depacketizer: every result must carry the format,
// and every access unit it gives must be a non-empty run of 4-byte length-prefixed NAL units that
// ends exactly at the end of the unit.
template <typename Assembler>
void checkLengthPrefixedAssembler(const std::uint8_t* data, std::size_t size)
{
    Assembler assembler;
    forEachPacket(data, size, [&](const RtpPacket& packet) {
        const auto result = assembler.ingest(packet, 90000);
        if (result && (!result->format || (result->frame && result->frame->accessUnit.isEmpty())))
            std::abort();
        if (result && result->frame) {
            const QByteArray& unit = result->frame->accessUnit;
            qsizetype offset = 0;
            while (offset + 4 <= unit.size()) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(unit.constData() + offset);
                offset += 4 + (qsizetype(p[0]) << 24 | qsizetype(p[1]) << 16 | qsizetype(p[2]) << 8 | p[3]);
            }
            if (offset != unit.size())
                std::abort();
        }
    });
}

} // namespace orlentis::fuzz
