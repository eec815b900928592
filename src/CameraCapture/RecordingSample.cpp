#include "CameraCapture/RecordingSample.h"

#include <cmath>

namespace orlentis {

namespace {

const QString kEmptySample = QStringLiteral("The camera sent an empty recording sample.");

__int128 floorDivide(__int128 a, __int128 b)
{
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

std::strong_ordering compareMediaTimes(MediaTime a, MediaTime b)
{
    const __int128 left = static_cast<__int128>(a.value) * b.timescale;
    const __int128 right = static_cast<__int128>(b.value) * a.timescale;
    return left <=> right;
}

std::int64_t rebasedTicks(MediaTime time, MediaTime origin, std::int32_t timescale)
{
    // (t.v / t.s − o.v / o.s) × scale over the common denominator t.s × o.s.
    const __int128 numerator = (static_cast<__int128>(time.value) * origin.timescale
                                - static_cast<__int128>(origin.value) * time.timescale)
                               * timescale;
    const __int128 denominator = static_cast<__int128>(time.timescale) * origin.timescale;
    return static_cast<std::int64_t>(floorDivide(numerator, denominator));
}

QByteArray mpeg4Descriptor(std::uint8_t tag, QByteArrayView payload)
{
    QByteArray bytes;
    bytes.append(char(tag));
    std::uint64_t length = std::uint64_t(payload.size());
    QByteArray groups;
    do {
        groups.prepend(char(length & 0x7F));
        length >>= 7;
    } while (length != 0);
    for (qsizetype i = 0; i + 1 < groups.size(); ++i)
        groups[i] = char(groups[i] | 0x80);
    bytes.append(groups);
    bytes.append(payload.data(), payload.size());
    return bytes;
}

QByteArray aacElementaryStreamDescriptor(QByteArrayView config)
{
    QByteArray decoderConfig;
    decoderConfig.append(char(0x40)); // MPEG-4 audio
    decoderConfig.append(char(0x15)); // audio stream, not upstream, reserved bit
    decoderConfig.append(11, char(0)); // buffer size, maximum and average bit rate
    decoderConfig.append(mpeg4Descriptor(0x05, config));

    QByteArray elementary;
    elementary.append(3, char(0)); // ES_ID and flags
    elementary.append(mpeg4Descriptor(0x04, decoderConfig));
    elementary.append(mpeg4Descriptor(0x06, QByteArrayView("\x02", 1)));
    return mpeg4Descriptor(0x03, elementary);
}

qsizetype adtsHeaderLength(QByteArrayView packet)
{
    if (packet.size() < 2 || std::uint8_t(packet[0]) != 0xFF || (std::uint8_t(packet[1]) & 0xF6) != 0xF0)
        return 0;
    return (std::uint8_t(packet[1]) & 0x01) ? 7 : 9;
}

std::expected<RecordingSample, CaptureFailure> videoSample(const LiveVideoFrame& frame, MediaTime origin,
                                                           MediaTime duration)
{
    if (frame.accessUnit.isEmpty())
        return std::unexpected(CaptureFailure(kEmptySample));
    const std::int32_t timescale = frame.presentationTime.timescale;
    RecordingSample sample;
    sample.data = frame.accessUnit;
    sample.presentationTime = {rebasedTicks(frame.presentationTime, origin, timescale), timescale};
    sample.duration = duration;
    sample.isKeyFrame = frame.isKeyFrame;
    return sample;
}

std::expected<std::vector<RecordingSample>, CaptureFailure> aacSamples(const LiveAudioFrame& frame, MediaTime origin)
{
    const auto timescale = static_cast<std::int32_t>(frame.format.sampleRate);
    const std::int64_t packetFrames = frame.format.framesPerPacket;
    if (frame.samples.empty())
        return std::unexpected(CaptureFailure(kEmptySample));
    const std::int64_t start = rebasedTicks(frame.presentationTime, origin, timescale);
    std::vector<RecordingSample> samples;
    samples.reserve(frame.samples.size());
    for (std::size_t i = 0; i < frame.samples.size(); ++i) {
        const QByteArray& packet = frame.samples[i];
        const qsizetype header = adtsHeaderLength(packet);
        if (header >= packet.size())
            return std::unexpected(CaptureFailure(QStringLiteral("The camera sent invalid AAC audio.")));
        RecordingSample sample;
        sample.data = packet.mid(header);
        sample.presentationTime = {start + packetFrames * std::int64_t(i), timescale};
        sample.duration = {packetFrames, timescale};
        samples.push_back(std::move(sample));
    }
    return samples;
}

std::expected<RecordingSample, CaptureFailure> pcmSample(const LiveDecodedAudioFrame& chunk, MediaTime origin)
{
    if (chunk.data.isEmpty() || chunk.frameCount == 0)
        return std::unexpected(CaptureFailure(kEmptySample));
    const auto timescale = static_cast<std::int32_t>(std::trunc(chunk.format.sampleRate));
    RecordingSample sample;
    sample.data = chunk.data;
    sample.presentationTime = {rebasedTicks(chunk.presentationTime, origin, timescale), timescale};
    sample.duration = {std::int64_t(chunk.frameCount), timescale};
    sample.frameCount = chunk.frameCount;
    return sample;
}

} // namespace orlentis
