#pragma once

#include "CameraAudio/LiveDecodedAudioFrame.h"
#include "CameraCapture/CaptureFailure.h"
#include "LiveStreaming/LiveAudioFrame.h"
#include "LiveStreaming/LiveVideoFrame.h"
#include "LiveStreaming/MediaTime.h"

#include <QByteArray>

#include <compare>
#include <cstdint>
#include <expected>
#include <vector>

namespace orlentis {

// One sample of a recording, in movie time (stream time minus the recording's origin). Decode
// times equal presentation times: samples are written in the order they come.
struct RecordingSample {
    QByteArray data;
    MediaTime presentationTime;
    MediaTime duration;
    bool isKeyFrame = true;
    std::uint32_t frameCount = 0; // decoded PCM: the frames in `data`

    bool operator==(const RecordingSample&) const = default;
};

// Exact comparison of two valid times of any timescales.
std::strong_ordering compareMediaTimes(MediaTime a, MediaTime b);
// `time` − `origin` in `timescale` ticks, rounded toward negative infinity; exact in 128 bits.
std::int64_t rebasedTicks(MediaTime time, MediaTime origin, std::int32_t timescale);

// An MPEG-4 systems descriptor: tag, expandable length (7-bit groups, most significant first),
// payload.
QByteArray mpeg4Descriptor(std::uint8_t tag, QByteArrayView payload);
// The elementary stream descriptor ("esds" body) around an AudioSpecificConfig.
QByteArray aacElementaryStreamDescriptor(QByteArrayView config);
// Length of the ADTS header that starts an AAC packet: 7, 9 with a CRC, 0 without a header.
qsizetype adtsHeaderLength(QByteArrayView packet);

// The access unit as one sample lasting `duration`.
std::expected<RecordingSample, CaptureFailure> videoSample(const LiveVideoFrame& frame, MediaTime origin,
                                                           MediaTime duration);
// One raw AAC access unit per packet (ADTS header removed), each `framesPerPacket` after the last,
// timed in the format's sample rate.
std::expected<std::vector<RecordingSample>, CaptureFailure> aacSamples(const LiveAudioFrame& frame, MediaTime origin);
// A decoded PCM chunk, timed in its sample rate.
std::expected<RecordingSample, CaptureFailure> pcmSample(const LiveDecodedAudioFrame& chunk, MediaTime origin);

} // namespace orlentis
