#pragma once

#include "CameraAudio/AudioStreamDescription.h"
#include "CameraAudio/LiveDecodedAudioFrame.h"
#include "LiveStreaming/LiveAudioFrame.h"
#include "Models/OrlentisError.h"

#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// Decodes camera audio to interleaved signed 16-bit PCM at the stream's own rate and channel
// count with libavcodec, converting the decoder's sample layout with libswresample. Not
// thread-safe: each owner makes its own decoder and calls it from one serial queue.
class LiveAudioFrameDecoder {
public:
    // At most this many PCM frames come out of one decode call; the rest stays in the converter
    // and comes out with the next frame.
    static constexpr int kMaximumOutputFrames = 65536;

    LiveAudioFrameDecoder();
    ~LiveAudioFrameDecoder();
    LiveAudioFrameDecoder(const LiveAudioFrameDecoder&) = delete;
    LiveAudioFrameDecoder& operator=(const LiveAudioFrameDecoder&) = delete;

    std::expected<void, OrlentisError> configure(const LiveAudioFormat& format);
    // Zero or one decoded frame; a frame of another format reconfigures the decoder first.
    std::expected<std::vector<LiveDecodedAudioFrame>, OrlentisError> decode(const LiveAudioFrame& frame);
    void stop();

    std::optional<AudioStreamDescription> outputFormat() const;
    const std::optional<LiveAudioFormat>& sourceFormat() const { return m_sourceFormat; }

    // The AAC AudioSpecificConfig the decoder uses for a format: the format's own configuration,
    // else one derived from its ADTS header template, else from its profile, rate and channels.
    static QByteArray aacAudioSpecificConfig(const LiveAudioFormat& format);
    // The raw access units of one AAC packet: the payloads of its ADTS frames (the header is 7
    // bytes, or 9 when it carries a CRC), or the packet itself when it has no ADTS header.
    static std::vector<QByteArrayView> aacAccessUnits(QByteArrayView packet);
    // MPEG audio layer (1, 2 or 3) of the frame header that starts the packet, 0 without one.
    static int mpegAudioLayer(QByteArrayView packet);

private:
    struct Codec;

    std::expected<void, OrlentisError> openCodec(int layer);
    std::expected<void, OrlentisError> sendPacket(QByteArrayView payload, QByteArray& output, int& frames);
    std::expected<void, OrlentisError> drainFrames(QByteArray& output, int& frames);

    std::optional<LiveAudioFormat> m_sourceFormat;
    AudioStreamDescription m_inputDescription;
    AudioStreamDescription m_outputDescription;
    std::unique_ptr<Codec> m_codec;
};

} // namespace orlentis
