#include "AttachedCameras/AttachedAudioConverter.h"

#include "NimbraCore/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orlentis {

namespace {

std::int64_t bytesPerSample(AttachedSampleFormat format)
{
    switch (format) {
    case AttachedSampleFormat::uint8:
        return 1;
    case AttachedSampleFormat::int16:
        return 2;
    case AttachedSampleFormat::int32:
    case AttachedSampleFormat::float32:
        return 4;
    }
    return 0;
}

std::int16_t toInt16(const char* at, AttachedSampleFormat format)
{
    switch (format) {
    case AttachedSampleFormat::uint8:
        return std::int16_t((int(std::uint8_t(*at)) - 128) * 256);
    case AttachedSampleFormat::int16: {
        std::int16_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    case AttachedSampleFormat::int32: {
        std::int32_t value;
        std::memcpy(&value, at, sizeof value);
        return std::int16_t(value >> 16);
    }
    case AttachedSampleFormat::float32: {
        float value;
        std::memcpy(&value, at, sizeof value);
        if (std::isnan(value))
            return 0;
        return std::int16_t(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    }
    }
    return 0;
}

} // namespace

std::expected<LiveAudioFrame, OrlentisError> AttachedAudioConverter::convert(const AttachedAudioSample& sample,
                                                                             MediaTime presentationTime) const
{
    // Rates beyond what a sound card offers are refused with the rest: they would overflow the
    // 32-bit timescale and say the device reports nonsense.
    if (sample.sampleRate <= 0 || sample.sampleRate > 768'000 || sample.channels <= 0 || sample.channels > 64)
        return std::unexpected(OrlentisError::failed(QStringLiteral("The microphone format is unavailable.")));
    const std::int64_t inputFrameBytes = bytesPerSample(sample.sampleFormat) * sample.channels;
    const std::int64_t frames = sample.data.size() / inputFrameBytes;
    if (frames <= 0)
        return std::unexpected(OrlentisError::failed(QStringLiteral("The microphone buffer is unavailable.")));

    const std::int64_t channels = std::min(sample.channels, kMaximumChannels);
    QByteArray pcm(frames * channels * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<std::int16_t*>(pcm.data());
    const std::int64_t sampleBytes = bytesPerSample(sample.sampleFormat);
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const char* in = sample.data.constData() + frame * inputFrameBytes;
        for (std::int64_t channel = 0; channel < channels; ++channel)
            *out++ = toInt16(in + channel * sampleBytes, sample.sampleFormat);
    }

    LiveAudioFrame result;
    result.format.codec = LiveAudioCodec::hpcm(sample.sampleRate);
    result.format.sampleRate = sample.sampleRate;
    result.format.channels = channels;
    result.format.bytesPerPacket = 2 * channels;
    result.format.framesPerPacket = 1;
    result.format.bytesPerFrame = 2 * channels;
    result.format.bitsPerChannel = 16;
    result.samples = {std::move(pcm)};
    result.presentationTime = presentationTime;
    result.duration = {frames, std::int32_t(sample.sampleRate)};
    result.sampleCount = frames;
    result.receivedAt = nimbra::MonotonicClock::system()->now();
    return result;
}

} // namespace orlentis
