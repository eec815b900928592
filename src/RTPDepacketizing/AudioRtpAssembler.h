#pragma once

#include "RTPDepacketizing/AacRtpAudioAssembler.h"
#include "RTPDepacketizing/PassthroughRtpAudioAssembler.h"
#include "RTPDepacketizing/RtpPacket.h"

#include <expected>
#include <optional>
#include <variant>

namespace orlentis {

// The depacketizer of a camera's audio track, chosen by the codec of its SDP section.
class AudioRtpAssembler {
public:
    struct Setup;

    // Fails with streamingUnsupportedCodec when the section has no audio codec or its AAC
    // parameters are unusable; the caller then falls back to rawFallback.
    static std::expected<Setup, OrlentisError> make(const SdpDescription::Media& media);
    // Passes the raw payloads on whatever the codec.
    static Setup rawFallback(const SdpDescription::Media& media);

    const LiveAudioFormat& format() const;

    // The packet's audio as one frame carrying the packet's sequence number and timestamp, or none.
    std::optional<LiveAudioFrame> ingest(const RtpPacket& packet, MediaTime presentationTime,
                                         nimbra::MonotonicClock::TimePoint receivedAt) const;

    const std::variant<AacRtpAudioAssembler, PassthroughRtpAudioAssembler>& assembler() const { return m_assembler; }

private:
    explicit AudioRtpAssembler(std::variant<AacRtpAudioAssembler, PassthroughRtpAudioAssembler> assembler)
        : m_assembler(std::move(assembler))
    {
    }

    std::variant<AacRtpAudioAssembler, PassthroughRtpAudioAssembler> m_assembler;
};

struct AudioRtpAssembler::Setup {
    LiveAudioFormat format;
    AudioRtpAssembler assembler;
};

} // namespace orlentis
