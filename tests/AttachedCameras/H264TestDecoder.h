#pragma once

#include "LiveStreaming/LiveVideoFormat.h"

#include <QByteArray>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace orlentis::test {

// libavcodec's H.264 decoder fed length-prefixed access units, as a player would be.
class H264TestDecoder {
public:
    H264TestDecoder();
    ~H264TestDecoder();
    H264TestDecoder(const H264TestDecoder&) = delete;
    H264TestDecoder& operator=(const H264TestDecoder&) = delete;

    // False when the decoder rejects the unit.
    bool decode(const LiveVideoFormat& format, const QByteArray& accessUnit);
    // Flushes and returns how many pictures came out in all.
    int finish();
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void receive();

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_pictures = 0;
    int m_width = 0;
    int m_height = 0;
};

} // namespace orlentis::test
