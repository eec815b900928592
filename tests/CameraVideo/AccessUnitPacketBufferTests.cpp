#include "CameraVideo/AccessUnitPacketBuffer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace orlentis {
namespace {

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

QByteArray accessUnitOf(qsizetype size, char fill)
{
    return QByteArray(size, fill);
}

void expectHolds(const AVPacket& packet, const QByteArray& accessUnit)
{
    ASSERT_NE(packet.buf, nullptr) << "refcounted, so a decoder may keep it";
    ASSERT_EQ(packet.size, accessUnit.size());
    EXPECT_EQ(QByteArrayView(reinterpret_cast<const char*>(packet.data), packet.size), QByteArrayView(accessUnit));
    const auto* padding = packet.data + packet.size;
    EXPECT_TRUE(std::all_of(padding, padding + AV_INPUT_BUFFER_PADDING_SIZE, [](std::uint8_t byte) { return byte == 0; }));
}

// The second access unit goes into the first one's buffer only when nobody holds that buffer any more
// and it has room; whatever a holder still reads keeps the first access unit.
TEST(AccessUnitPacketBuffer, ReusesTheBufferOnlyWhenNobodyElseHoldsItAndItHasRoom)
{
    struct Case {
        const char* name;
        qsizetype first;
        qsizetype second;
        bool held;
        bool reused;
    };
    for (const Case c : {Case{"smaller, released", 1000, 600, false, true},
                         Case{"within the headroom, released", 1000, 1400, false, true},
                         Case{"larger than the room, released", 1000, 4000, false, false},
                         Case{"smaller, still held", 1000, 600, true, false},
                         Case{"empty after a picture", 1000, 0, false, true}}) {
        SCOPED_TRACE(c.name);
        AccessUnitPacketBuffer buffer;
        const Packet packet(av_packet_alloc());
        const Packet holder(av_packet_alloc());
        const QByteArray first = accessUnitOf(c.first, 'a');
        const QByteArray second = accessUnitOf(c.second, 'b');

        ASSERT_TRUE(buffer.fill(*packet, first));
        expectHolds(*packet, first);
        // A new buffer may come back at the freed one's address, but not with its capacity.
        const std::uint8_t* firstData = packet->data;
        const std::size_t firstCapacity = packet->buf->size;
        if (c.held) {
            ASSERT_EQ(av_packet_ref(holder.get(), packet.get()), 0); // as a decoder that queues packets
        }

        ASSERT_TRUE(buffer.fill(*packet, second));
        expectHolds(*packet, second);
        EXPECT_EQ(packet->data == firstData && packet->buf->size == firstCapacity, c.reused);
        if (c.held)
            expectHolds(*holder, first);
    }
}

} // namespace
} // namespace orlentis
