#include "RTPDepacketizing/PassthroughRtpAudioAssembler.h"

#include <algorithm>

namespace orlentis {

std::optional<LiveAudioFrame> PassthroughRtpAudioAssembler::ingest(QByteArrayView payload, MediaTime presentationTime,
                                                                   nimbra::MonotonicClock::TimePoint receivedAt) const
{
    if (payload.size() <= m_dropLeadingBytes)
        return std::nullopt;
    const QByteArrayView samples = payload.sliced(m_dropLeadingBytes);
    const std::int64_t sampleCount =
        m_format.bytesPerFrame > 0 ? std::max<std::int64_t>(samples.size() / m_format.bytesPerFrame, 1) : 1;
    const auto rate = static_cast<std::int32_t>(m_format.sampleRate);

    LiveAudioFrame frame;
    frame.format = m_format;
    frame.samples.push_back(samples.toByteArray());
    frame.presentationTime = presentationTime;
    if (m_format.framesPerPacket > 0 && m_format.sampleRate > 0)
        frame.duration = {m_format.framesPerPacket, rate};
    else if (m_format.bytesPerFrame > 0 && m_format.sampleRate > 0)
        frame.duration = {sampleCount, rate};
    else
        frame.duration = MediaTime::invalid();
    frame.sampleCount = sampleCount;
    frame.receivedAt = receivedAt;
    return frame;
}

} // namespace orlentis
