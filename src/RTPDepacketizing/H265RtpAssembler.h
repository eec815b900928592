#pragma once

#include "RTPDepacketizing/RtpNalUnitAssembler.h"
#include "RTPDepacketizing/RtpPacket.h"
#include "RTPDepacketizing/RtpVideoIngestResult.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace orlentis {

enum class H265RtpFrameBoundaryMode { markerBit, timestampChange };

// Turns the RTP packets of one H.265 track (RFC 7798 without decoding order numbers: single NAL
// units, aggregation packets, fragmentation units) into access units of length-prefixed NAL
// units, and reports the format built from the latest video, sequence and picture parameter sets.
// In either boundary mode an access unit ends with the marker bit or with a change of RTP
// timestamp: cameras that should set the marker bit do not always do so.
class H265RtpAssembler {
public:
    explicit H265RtpAssembler(const std::vector<QByteArray>& parameterSets = {},
                              H265RtpFrameBoundaryMode frameBoundaryMode = H265RtpFrameBoundaryMode::markerBit);

    // Present once all three parameter sets are known.
    const std::optional<LiveVideoFormat>& currentFormat() const { return m_format; }
    H265RtpFrameBoundaryMode frameBoundaryMode() const { return m_frameBoundaryMode; }

    // As H264RtpAssembler::ingest.
    std::optional<RtpVideoIngestResult> ingest(const RtpPacket& packet, std::int64_t clockRate);

private:
    void addUnit(QByteArrayView unit, std::uint32_t timestamp);
    void addFragment(QByteArrayView payload, std::uint32_t timestamp);
    void keepParameterSet(QByteArrayView unit);

    QByteArray m_videoParameterSet;
    QByteArray m_sequenceParameterSet;
    QByteArray m_pictureParameterSet;
    std::optional<LiveVideoFormat> m_format;
    H265RtpFrameBoundaryMode m_frameBoundaryMode;
    RtpNalUnitAssembler m_units{LiveVideoCodec::h265};
};

} // namespace orlentis
