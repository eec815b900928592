#pragma once

#include "RTPDepacketizing/RtpNalUnitAssembler.h"
#include "RTPDepacketizing/RtpPacket.h"
#include "RTPDepacketizing/RtpVideoIngestResult.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace orlentis {

// Turns the RTP packets of one H.264 track (RFC 6184, non-interleaved: single NAL units, STAP-A,
// FU-A) into access units of length-prefixed NAL units, and reports the format built from the
// latest sequence and picture parameter sets. An access unit ends with the marker bit or, for
// cameras that never set it, when the RTP timestamp changes.
class H264RtpAssembler {
public:
    // Parameter sets as the SDP gives them, one NAL unit each; other units are ignored.
    explicit H264RtpAssembler(const std::vector<QByteArray>& parameterSets = {});

    // Present once both a sequence and a picture parameter set are known.
    const std::optional<LiveVideoFormat>& currentFormat() const { return m_format; }

    // Absent while the format is unknown (a frame finished then is lost) and for packets of
    // unsupported types. A packet whose new timestamp finishes the previous access unit returns
    // that unit; its own marker bit then waits for the next packet's timestamp.
    std::optional<RtpVideoIngestResult> ingest(const RtpPacket& packet, std::int64_t clockRate);

private:
    void addUnit(QByteArrayView unit, std::uint32_t timestamp);
    void addFragment(QByteArrayView payload, std::uint32_t timestamp);
    void keepParameterSet(QByteArrayView unit);

    QByteArray m_sequenceParameterSet;
    QByteArray m_pictureParameterSet;
    std::optional<LiveVideoFormat> m_format;
    RtpNalUnitAssembler m_units{LiveVideoCodec::h264};
};

} // namespace orlentis
