#include "H264TestDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

namespace orlentis::test {

H264TestDecoder::H264TestDecoder()
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    m_context = avcodec_alloc_context3(codec);
    m_context->thread_count = 1; // one picture out per unit in
    avcodec_open2(m_context, codec, nullptr);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
}

H264TestDecoder::~H264TestDecoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
}

bool H264TestDecoder::decode(const LiveVideoFormat& format, const QByteArray& accessUnit)
{
    // Parameter sets first, then the unit's NAL units, each behind a start code.
    QByteArray annexB;
    const QByteArray startCode("\x00\x00\x00\x01", 4);
    for (const QByteArray& set : format.parameterSets)
        annexB += startCode + set;
    for (qsizetype at = 0; at + 4 <= accessUnit.size();) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(accessUnit.constData() + at);
        const qsizetype size = qsizetype(p[0]) << 24 | qsizetype(p[1]) << 16 | qsizetype(p[2]) << 8 | p[3];
        if (size <= 0 || at + 4 + size > accessUnit.size())
            return false;
        annexB += startCode + accessUnit.mid(at + 4, size);
        at += 4 + size;
    }
    annexB.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
    m_packet->data = reinterpret_cast<std::uint8_t*>(annexB.data());
    m_packet->size = int(annexB.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    const int status = avcodec_send_packet(m_context, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (status < 0)
        return false;
    receive();
    return true;
}

void H264TestDecoder::receive()
{
    while (avcodec_receive_frame(m_context, m_frame) >= 0) {
        if (!(m_frame->decode_error_flags))
            ++m_pictures;
        m_width = m_frame->width;
        m_height = m_frame->height;
        av_frame_unref(m_frame);
    }
}

int H264TestDecoder::finish()
{
    avcodec_send_packet(m_context, nullptr);
    receive();
    return m_pictures;
}

} // namespace orlentis::test
