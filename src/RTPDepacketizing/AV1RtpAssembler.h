#pragma once

#include "LiveStreaming/AV1SequenceHeader.h"
#include "RTPDepacketizing/RtpPacket.h"
#include "RTPDepacketizing/RtpVideoIngestResult.h"
#include "NimbraCore/Clock.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// Turns the RTP packets of one AV1 track (the AOM RTP payload format: an aggregation header, then
// OBU elements, fragmented across packets) into temporal units of low-overhead OBUs without
// temporal delimiters, with the sequence header in front of key frames that lack it. A temporal
// unit ends with the marker bit or a new RTP timestamp; a temporal unit that lost packets is
// dropped.
class AV1RtpAssembler {
public:
    static constexpr int kMaximumObus = 512;
    static constexpr qsizetype kMaximumBytes = 16'777'216;

    // Parameter sets as OBU elements; the last sequence header among them is kept.
    explicit AV1RtpAssembler(const std::vector<QByteArray>& parameterSets = {});

    // Present once a sequence header is known.
    const std::optional<LiveVideoFormat>& currentFormat() const { return m_format; }

    // As H264RtpAssembler::ingest.
    std::optional<RtpVideoIngestResult> ingest(const RtpPacket& packet, std::int64_t clockRate);

private:
    void addObu(QByteArrayView element, std::uint32_t timestamp);
    bool keepSequenceHeader(QByteArrayView payload, QByteArrayView lowOverheadObu);
    std::optional<LiveVideoFrame> finish(std::int64_t clockRate);
    void discardPending();
    void dropFragment();

    std::optional<AV1SequenceHeader> m_sequenceHeader;
    QByteArray m_sequenceHeaderObu;
    std::optional<LiveVideoFormat> m_format;

    QByteArray m_buffer; // the pending temporal unit's OBUs in low-overhead form
    int m_obuCount = 0;
    bool m_hasFrame = false;
    bool m_isKeyFrame = false;
    bool m_startsWithSequenceHeader = false;
    std::optional<std::uint32_t> m_pendingTimestamp;
    QByteArray m_fragment;
    bool m_hasFragment = false;
    std::optional<std::uint32_t> m_firstTimestamp;
    std::optional<std::uint16_t> m_lastSequenceNumber;
    std::optional<std::uint32_t> m_damagedTimestamp;
    std::shared_ptr<nimbra::MonotonicClock> m_clock;
};

} // namespace orlentis
