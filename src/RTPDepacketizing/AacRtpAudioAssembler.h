#pragma once

#include "LiveStreaming/LiveAudioFrame.h"
#include "LiveStreaming/MediaTime.h"
#include "LiveStreaming/SdpDescription.h"
#include "Models/OrlentisError.h"
#include "NimbraCore/Clock.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>

namespace orlentis {

// Splits MPEG-4 AAC packets with AU headers (RFC 3640, mpeg4-generic) into their access units.
// Keeps no state between packets.
class AacRtpAudioAssembler {
public:
    // The largest access unit an ADTS header can frame: its 13-bit length includes the 7 header bytes.
    static constexpr qsizetype kMaximumAdtsUnitSize = 8191 - 7;

    static std::expected<AacRtpAudioAssembler, OrlentisError> make(const SdpDescription::Media& media);

    const LiveAudioFormat& format() const { return m_format; }
    int sizeLength() const { return m_sizeLength; }
    int indexLength() const { return m_indexLength; }
    const std::array<std::uint8_t, 7>& adtsHeader() const { return m_adtsHeader; }

    // One frame holding the packet's access units, or none when the packet does not fit the
    // AU-header layout (it is then dropped whole).
    std::optional<LiveAudioFrame> ingest(QByteArrayView payload, MediaTime presentationTime,
                                         nimbra::MonotonicClock::TimePoint receivedAt) const;

    // The unit behind a completed ADTS header; none for a unit too large to frame.
    std::optional<QByteArray> sampleWithAdtsHeader(QByteArrayView unit) const;

    // The 7-byte ADTS template (frame length 0) for an object type, sampling index and channel count.
    static std::array<std::uint8_t, 7> adtsTemplate(std::uint32_t objectType, std::uint32_t samplingIndex,
                                                    std::int64_t channels);

private:
    AacRtpAudioAssembler() = default;

    LiveAudioFormat m_format;
    int m_sizeLength = 13;
    int m_indexLength = 3;
    std::array<std::uint8_t, 7> m_adtsHeader{};
};

} // namespace orlentis
