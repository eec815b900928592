#pragma once

#include "AttachedCameras/AttachedVideoSample.h"
#include "LiveStreaming/H264AnnexBAssembler.h"
#include "LiveStreaming/LiveStreamEvent.h"
#include "Models/OrlentisError.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace orlentis {

// Compresses an attached camera's pictures to H.264 in real time with libx264: Main profile,
// zero latency, no B-frames, a key frame at least every second, and an average bit rate that
// follows the picture size. Hands out `videoFormat` (when the parameter sets or size change) and
// `videoFrame` payloads with length-prefixed access units. Not thread-safe: one thread encodes,
// and `output` must not call back into the encoder.
class AttachedVideoEncoder {
public:
    using Output = std::function<void(LiveStreamEvent::Payload)>;

    static constexpr std::int32_t kTimescale = 90'000;

    // 3 bits per pixel per second, within 1 to 20 Mbit/s.
    static std::int64_t averageBitRate(std::int64_t width, std::int64_t height);

    static std::expected<std::unique_ptr<AttachedVideoEncoder>, OrlentisError> make(std::int64_t width, std::int64_t height,
                                                                                  int frameRate, Output output);
    ~AttachedVideoEncoder();
    AttachedVideoEncoder(const AttachedVideoEncoder&) = delete;
    AttachedVideoEncoder& operator=(const AttachedVideoEncoder&) = delete;

    // Converts and encodes one picture; what it yields reaches `output` before this returns. A
    // picture that cannot be read (short data, a broken JPEG) is dropped; an encoder failure is
    // returned with its user-facing text.
    std::expected<void, OrlentisError> encode(const AttachedVideoSample& sample, MediaTime presentationTime);
    // Nothing is handed out after this; the encoder is released.
    void invalidate();

    std::int64_t width() const { return m_width; }
    std::int64_t height() const { return m_height; }

private:
    AttachedVideoEncoder(Output output, int frameRate);
    bool convert(const AttachedVideoSample& sample);
    bool decodeJpeg(const QByteArray& data);
    std::expected<void, OrlentisError> drain();
    void handlePacket(const AVPacket& packet);

    Output m_output;
    int m_frameRate = 30;
    std::int64_t m_width = 0;
    std::int64_t m_height = 0;
    AVCodecContext* m_context = nullptr;
    AVCodecContext* m_jpegDecoder = nullptr;
    AVFrame* m_picture = nullptr;   // what x264 encodes
    AVFrame* m_decoded = nullptr;   // a decoded JPEG
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr; // cached by sws_getCachedContext for the current source layout
    H264AnnexBAssembler m_assembler;
    std::optional<LiveVideoFormat> m_lastFormat;
    std::optional<std::int64_t> m_lastKeyTime; // 90 kHz
};

} // namespace orlentis
