#pragma once

#include "LiveStreaming/LiveVideoFrame.h"
#include "NimbraCore/Clock.h"
#include "RTPDepacketizing/RtpPacket.h"
#include "RTPDepacketizing/RtpVideoIngestResult.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

// The steps H.264 and H.265 depacketizing share: collecting NAL units into the pending access
// unit, rebuilding fragmented units, and finishing the access unit as length-prefixed units.
//
// Units are written straight into the access unit's buffer with their 4-byte length, and fragments
// are appended behind them as they arrive, so payload bytes are copied once. A fragmented unit is
// therefore only ever rebuilt at the tail: fragments of one unit come back to back (RFC 6184 5.8,
// RFC 7798 4.4.3), and any other unit, a finished access unit or a new timestamp abandons an
// unfinished one.
class RtpNalUnitAssembler {
public:
    static constexpr int kMaximumUnits = 512;
    static constexpr qsizetype kMaximumBytes = 16'777'216; // of NAL data, prefixes not counted

    explicit RtpNalUnitAssembler(LiveVideoCodec codec);

    // Stores `unit` in `slot` and returns true when it differs. Cameras repeat the same parameter
    // sets before every key frame: only a change costs a copy.
    static bool replaceParameterSet(QByteArray& slot, QByteArrayView unit);

    // Calls `add` with each unit of an aggregation packet (STAP-A, AP) whose 16-bit size-prefixed
    // units start at `offset`; a size running past the payload ends the walk.
    static void forEachAggregatedUnit(QByteArrayView payload, qsizetype offset,
                                      const std::function<void(QByteArrayView)>& add);

    // A new timestamp ends the pending access unit even without a marker bit: returns that unit
    // (if any) and forgets whatever was pending.
    std::optional<LiveVideoFrame> finishOnNewTimestamp(std::uint32_t timestamp, std::int64_t clockRate);
    // What ingesting `packet` gives once its units are added: `frame` (from a new timestamp) or
    // else the unit its marker bit finishes; nothing while the format is unknown.
    std::optional<RtpVideoIngestResult> ingestResult(std::optional<LiveVideoFrame> frame, const RtpPacket& packet,
                                                     std::int64_t clockRate,
                                                     const std::optional<LiveVideoFormat>& format);

    void addUnit(QByteArrayView unit, std::uint32_t timestamp, bool isKeyFrame);

    // `header` is the rebuilt NAL unit header (1 byte for H.264, 2 for H.265).
    void startFragment(QByteArrayView header, QByteArrayView fragment, std::uint32_t timestamp, bool isKeyFrame);
    void continueFragment(QByteArrayView fragment);
    // Adds the rebuilt unit to the access unit when one is being rebuilt, and returns it (valid
    // until the next change); empty when there was none or it did not fit.
    QByteArrayView endFragment();
    bool isRebuildingFragment() const { return m_fragmentStart >= 0; }
    void dropFragment();

    std::optional<std::uint32_t> pendingTimestamp() const { return m_pendingTimestamp; }
    // No frame, and no change, when no unit is pending.
    std::optional<LiveVideoFrame> finish(std::int64_t clockRate);
    // Forgets the pending access unit and any unit being rebuilt.
    void discardPending();

private:
    void takeTimestamp(std::uint32_t timestamp);
    bool fits(qsizetype unitSize) const;

    LiveVideoCodec m_codec;
    std::shared_ptr<nimbra::MonotonicClock> m_clock;
    QByteArray m_buffer;           // length-prefixed pending units, then the unit being rebuilt
    qsizetype m_unitsEnd = 0;      // end of the finished units in m_buffer
    qsizetype m_fragmentStart = -1; // offset of the rebuilt unit's length prefix, -1 when none
    int m_unitCount = 0;
    bool m_isKeyFrame = false;
    std::optional<std::uint32_t> m_pendingTimestamp;
    std::optional<std::uint32_t> m_firstTimestamp;
    qsizetype m_typicalSize = 0; // running mean of access unit sizes, to reserve the next buffer
};

} // namespace orlentis
