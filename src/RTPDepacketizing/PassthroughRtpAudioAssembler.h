#pragma once

#include "LiveStreaming/LiveAudioFrame.h"
#include "LiveStreaming/MediaTime.h"
#include "NimbraCore/Clock.h"

#include <QByteArrayView>

#include <optional>

namespace orlentis {

// Hands each packet's payload on whole as one run, after removing a payload-format header of a
// fixed size (AMR's 1 byte, MPEG audio's 4, AC-3's 2). Keeps no state between packets.
class PassthroughRtpAudioAssembler {
public:
    PassthroughRtpAudioAssembler(LiveAudioFormat format, qsizetype dropLeadingBytes)
        : m_format(std::move(format))
        , m_dropLeadingBytes(dropLeadingBytes)
    {
    }

    const LiveAudioFormat& format() const { return m_format; }
    qsizetype dropLeadingBytes() const { return m_dropLeadingBytes; }

    // None when nothing is left after the header.
    std::optional<LiveAudioFrame> ingest(QByteArrayView payload, MediaTime presentationTime,
                                         nimbra::MonotonicClock::TimePoint receivedAt) const;

private:
    LiveAudioFormat m_format;
    qsizetype m_dropLeadingBytes = 0;
};

} // namespace orlentis
