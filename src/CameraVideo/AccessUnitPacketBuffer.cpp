#include "CameraVideo/AccessUnitPacketBuffer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

#include <algorithm>
#include <cstring>
#include <limits>

namespace orlentis {

AccessUnitPacketBuffer::~AccessUnitPacketBuffer()
{
    release();
}

void AccessUnitPacketBuffer::release()
{
    av_buffer_unref(&m_buffer);
}

bool AccessUnitPacketBuffer::fill(AVPacket& packet, QByteArrayView accessUnit)
{
    av_packet_unref(&packet);
    const std::size_t size = std::size_t(accessUnit.size());
    constexpr std::size_t kPadding = AV_INPUT_BUFFER_PADDING_SIZE;
    if (size > std::size_t(std::numeric_limits<int>::max()) - kPadding)
        return false;
    const bool reusable = m_buffer && av_buffer_is_writable(m_buffer) && m_buffer->size >= size + kPadding;
    if (!reusable) {
        av_buffer_unref(&m_buffer);
        // Room for somewhat larger pictures than this one, so a stream's sizes settle on one buffer.
        const std::size_t headroom = std::min(size / 2, std::size_t(std::numeric_limits<int>::max()) - kPadding - size);
        m_buffer = av_buffer_alloc(size + headroom + kPadding);
        if (!m_buffer)
            return false;
    }
    packet.buf = av_buffer_ref(m_buffer);
    if (!packet.buf)
        return false;
    packet.data = packet.buf->data;
    packet.size = int(size);
    if (size > 0)
        std::memcpy(packet.data, accessUnit.data(), size);
    std::memset(packet.data + size, 0, kPadding);
    return true;
}

} // namespace orlentis
