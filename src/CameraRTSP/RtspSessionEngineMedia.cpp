// RtspSessionEngine: media reception (SRTP, RTP sources and sequence gaps, depacketizing, RTCP timing, delivery).
#include "CameraRTSP/RtspSessionEngine.h"

#include "CameraRTSP/RtspPlayedStreams.h"
#include "CameraRTSP/RtspSessionEngineInternal.h"
#include "RTPDepacketizing/RtcpPacketParser.h"
#include "RTPDepacketizing/RtpPacket.h"
#include "SRTPDecryption/SrtpError.h"

namespace orlentis {

using rtspSession::kSummaryInterval;
using rtspSession::trackName;

namespace {

constexpr int kReorderWindow = 512;

QString ssrcText(std::uint32_t ssrc)
{
    return QStringLiteral("0x%1").arg(ssrc, 8, 16, QChar(u'0')).toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

std::uint64_t uptimeNanoseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Signed distance of two RTP sequence numbers modulo 2^16.
int sequenceDistance(std::uint16_t from, std::uint16_t to)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(to - from));
}

// Seconds of pictures missed from the last whole picture `from` until `to`: the span less the one
// picture interval a steady stream has between them.
double lostSecondsUntil(std::uint32_t from, std::uint32_t to, std::uint32_t pictureTicks, std::int64_t clockRate)
{
    const auto span = std::int64_t(std::int32_t(to - from)) - std::int64_t(pictureTicks);
    if (span <= 0 || clockRate <= 0)
        return 0;
    return double(span) / double(clockRate);
}

} // namespace

void RtspSessionEngine::handleMedia(RtpMediaTrack track, bool isRTCP, std::span<std::uint8_t> data)
{
    if (m_cancelRequested.load(std::memory_order_relaxed))
        return;
    std::size_t length = data.size();
    if (const auto& receiver = track == RtpMediaTrack::video ? m_videoSrtpReceiver : m_audioSrtpReceiver) {
        const auto clear = isRTCP ? receiver->unprotectRTCPInPlace(data) : receiver->unprotectRTPInPlace(data);
        if (!clear) {
            noteSrtpDrop(clear.error().code);
            return;
        }
        length = *clear;
    }
    const QByteArrayView bytes(data.data(), static_cast<qsizetype>(length));
    if (isRTCP) {
        handleRtcp(bytes, track, track == RtpMediaTrack::video ? m_videoClockRate : m_audioClockRate);
        return;
    }
    const auto receivedAt = nimbra::MonotonicClock::system()->now();
    const std::uint64_t uptime = uptimeNanoseconds();
    const auto packet = RtpPacket::parse(bytes);
    if (!packet)
        return;
    if (track == RtpMediaTrack::video)
        handleVideoPacket(*packet, receivedAt, uptime);
    else
        handleAudioPacket(*packet, receivedAt, uptime);
}

// Anyone on the path can send a datagram that fails authentication or repeats an old one; ending
// the stream for it would hand them a kill switch, so such packets are dropped and counted. The
// count goes to the log at most once per interval, never per packet.
void RtspSessionEngine::noteSrtpDrop(SrtpError::Code code)
{
    switch (code) {
    case SrtpError::Code::authenticationFailed:
    case SrtpError::Code::invalidPacket:
        ++m_srtpForgedDrops;
        break;
    case SrtpError::Code::replayedPacket:
        ++m_srtpReplayedDrops;
        break;
    default:
        fail(SrtpError{code}.localizedDescription());
        return;
    }
    const auto now = nimbra::MonotonicClock::system()->now();
    if (!m_lastSrtpDropSummary || now - *m_lastSrtpDropSummary >= kSummaryInterval) {
        logSrtpDrops();
        m_lastSrtpDropSummary = now;
    }
}

void RtspSessionEngine::logSrtpDrops()
{
    if (m_srtpForgedDrops == 0 && m_srtpReplayedDrops == 0)
        return;
    m_log.warning(QStringLiteral("SRTP packets dropped url=%1 unauthenticated=%2 replayed=%3")
                      .arg(redactedURL(), QString::number(m_srtpForgedDrops), QString::number(m_srtpReplayedDrops)));
    m_srtpForgedDrops = 0;
    m_srtpReplayedDrops = 0;
}

void RtspSessionEngine::handleVideoPacket(const RtpPacket& packet, nimbra::MonotonicClock::TimePoint receivedAt,
                                          std::uint64_t uptime)
{
    if (!m_videoPayloadType || *m_videoPayloadType != packet.payloadType)
        return;
    std::optional<SourceProbation> admitted;
    if (m_lastVideoSequence && isNewSource(RtpMediaTrack::video, packet, *m_lastVideoSequence)) {
        admitted = admitNewSource(m_videoProbation, packet, receivedAt, uptime);
        if (!admitted)
            return;
        // The old sequence numbers say nothing about the new ones: start over at the next key
        // frame instead of dropping every packet as a duplicate.
        m_lastVideoSequence.reset();
        m_lastVideoTimestamp.reset();
        m_brokenVideoFrameTimestamp.reset();
        // A new source is no loss: its wait for a key frame costs nothing of the old one's.
        m_lastWholePictureTimestamp.reset();
        m_lossWaitFrom.reset();
        if (m_lastFormat)
            m_videoAssembler = makeVideoAssembler(m_lastFormat->codec, m_lastFormat->parameterSets);
        m_awaitingVideoKeyFrame = true;
        m_delivery->interruptCapture(
            QStringLiteral("The camera lost video packets. Recording stopped to preserve the completed part."));
        // The new source starts with the packet that opened its probation.
        handleVideoPacket(admitted->first, admitted->receivedAt, admitted->uptimeNanoseconds);
    }
    int missing = 0;
    if (m_lastVideoSequence) {
        const int distance = sequenceDistance(*m_lastVideoSequence, packet.sequenceNumber);
        if (distance <= 0)
            return;
        m_videoProbation.reset();
        missing = distance - 1;
        if (distance >= 2) {
            ++m_videoGapCount;
            m_delivery->interruptCapture(
                QStringLiteral("The camera lost video packets. Recording stopped to preserve the completed part."));
            if (m_lastFormat)
                m_videoAssembler = makeVideoAssembler(m_lastFormat->codec, m_lastFormat->parameterSets);
            m_awaitingVideoKeyFrame = true;
            m_brokenVideoFrameTimestamp = m_lastVideoTimestamp;
            m_log.debug(QStringLiteral("RTSP video sequence gap url=%1 expected=%2 received=%3 missing=%4 gaps=%5")
                            .arg(redactedURL(), QString::number(std::uint16_t(*m_lastVideoSequence + 1)),
                                 QString::number(packet.sequenceNumber), QString::number(distance - 1),
                                 QString::number(m_videoGapCount)));
        }
    }
    noteVideoReception(packet, missing);
    m_lastVideoSequence = packet.sequenceNumber;
    m_lastVideoTimestamp = packet.timestamp;
    if (m_brokenVideoFrameTimestamp) {
        if (*m_brokenVideoFrameTimestamp == packet.timestamp)
            return;
        m_brokenVideoFrameTimestamp.reset();
    }
    updateSsrc(packet.ssrc, RtpMediaTrack::video, QStringLiteral("RTP"));

    const std::int64_t clockRate = m_videoClockRate;
    std::optional<RtpVideoIngestResult> result = std::visit(
        [&](auto& assembler) -> std::optional<RtpVideoIngestResult> {
            if constexpr (std::is_same_v<std::decay_t<decltype(assembler)>, std::monostate>)
                return std::nullopt;
            else
                return assembler.ingest(packet, clockRate);
        },
        m_videoAssembler);
    if (!result)
        return;
    if (result->format && (!m_lastFormat || *m_lastFormat != *result->format)) {
        m_lastFormat = *result->format;
        emitPayload(*m_lastFormat);
    }
    if (!result->frame)
        return;
    LiveVideoFrame frame = std::move(*result->frame);
    if (m_awaitingVideoKeyFrame) {
        if (!frame.isKeyFrame) {
            ++m_videoFramesDroppedAfterGap;
            return;
        }
        m_awaitingVideoKeyFrame = false;
        m_log.info(QStringLiteral("RTSP video resumed at a key frame after packet loss url=%1 framesDropped=%2 gaps=%3")
                       .arg(redactedURL(), QString::number(m_videoFramesDroppedAfterGap), QString::number(m_videoGapCount)));
        m_videoFramesDroppedAfterGap = 0;
    }
    const std::uint32_t timestamp = frame.rtpTimestamp.value_or(packet.timestamp);
    noteWholePicture(timestamp);
    frame.presentationTime = m_mediaTimeline.presentationTime(RtpMediaTrack::video, timestamp, clockRate, uptime);
    frame.receivedAt = receivedAt;
    emitPayload(std::move(frame));
}

void RtspSessionEngine::noteVideoReception(const RtpPacket& packet, int missing)
{
    if (missing > 0 && !m_lossWaitFrom) {
        // The wait runs from the last picture shown; a gap before any picture, from the packet before it.
        if (m_lastWholePictureTimestamp)
            m_lossWaitFrom = m_lastWholePictureTimestamp;
        else if (m_lastVideoTimestamp)
            m_lossWaitFrom = m_lastVideoTimestamp;
    }
    {
        std::lock_guard lock(m_receptionMutex);
        ++m_reception.videoPacketsReceived;
        m_reception.videoPacketsLost += std::uint64_t(missing);
    }
    if (m_lossWaitFrom)
        publishReception(lostSecondsUntil(*m_lossWaitFrom, packet.timestamp, m_pictureTicks, m_videoClockRate));
}

void RtspSessionEngine::noteWholePicture(std::uint32_t timestamp)
{
    if (m_lossWaitFrom) {
        m_completedLossSeconds += lostSecondsUntil(*m_lossWaitFrom, timestamp, m_pictureTicks, m_videoClockRate);
        m_lossWaitFrom.reset();
        publishReception(0);
    } else if (m_lastWholePictureTimestamp) {
        // The pace between pictures that came one after the other, in the camera's own clock.
        const auto ticks = std::int32_t(timestamp - *m_lastWholePictureTimestamp);
        if (ticks > 0)
            m_pictureTicks = std::uint32_t(ticks);
    }
    m_lastWholePictureTimestamp = timestamp;
}

void RtspSessionEngine::publishReception(double ongoingLossSeconds)
{
    std::lock_guard lock(m_receptionMutex);
    m_reception.lostPictureSeconds = m_completedLossSeconds + ongoingLossSeconds;
}

LiveStreamReception RtspSessionEngine::reception() const
{
    std::lock_guard lock(m_receptionMutex);
    return m_reception;
}

void RtspSessionEngine::handleAudioPacket(const RtpPacket& packet, nimbra::MonotonicClock::TimePoint receivedAt,
                                          std::uint64_t uptime)
{
    if (!m_audioPayloadType || *m_audioPayloadType != packet.payloadType)
        return;
    if (m_lastAudioSequence && isNewSource(RtpMediaTrack::audio, packet, *m_lastAudioSequence)) {
        const auto admitted = admitNewSource(m_audioProbation, packet, receivedAt, uptime);
        if (!admitted)
            return;
        m_lastAudioSequence.reset();
        handleAudioPacket(admitted->first, admitted->receivedAt, admitted->uptimeNanoseconds);
    }
    if (m_lastAudioSequence) {
        const int distance = sequenceDistance(*m_lastAudioSequence, packet.sequenceNumber);
        if (distance <= 0)
            return;
        m_audioProbation.reset();
        if (distance >= 2)
            m_delivery->interruptCapture(
                QStringLiteral("The camera lost audio packets. Recording stopped to preserve the completed part."));
    }
    m_lastAudioSequence = packet.sequenceNumber;
    updateSsrc(packet.ssrc, RtpMediaTrack::audio, QStringLiteral("RTP"));
    if (!m_audioAssembler)
        return;
    const MediaTime time = m_mediaTimeline.presentationTime(RtpMediaTrack::audio, packet.timestamp, m_audioClockRate, uptime);
    if (auto frame = m_audioAssembler->ingest(packet, time, receivedAt))
        emitPayload(std::move(*frame));
}

void RtspSessionEngine::handleRtcp(QByteArrayView data, RtpMediaTrack track, std::int64_t clockRate)
{
    const auto reports = RtcpPacketParser::senderReports(data);
    if (reports.empty())
        return;
    const std::uint64_t uptime = uptimeNanoseconds();
    auto& ssrc = track == RtpMediaTrack::video ? m_videoSsrc : m_audioSsrc;
    int counted = 0;
    for (const RtcpSenderReport& report : reports) {
        if (!ssrc) {
            updateSsrc(report.ssrc, track, QStringLiteral("RTCP"));
        } else if (*ssrc != report.ssrc) {
            m_log.debug(QStringLiteral("Ignoring RTCP sender report with unexpected SSRC track=%1 ssrc=%2 expected=%3")
                            .arg(trackName(track), ssrcText(report.ssrc), ssrcText(*ssrc)));
            continue;
        }
        if (m_mediaTimeline.recordSenderReport(report, track, clockRate, uptime))
            ++counted;
    }
    if (counted == 0)
        return;
    const int previous = m_rtcpSenderReportCounts[track];
    m_rtcpSenderReportCounts[track] = previous + counted;
    if (previous == 0)
        m_log.info(QStringLiteral("RTCP sender report timing established track=%1 ssrc=%2 clockRate=%3")
                       .arg(trackName(track), ssrcText(ssrc.value_or(0)), QString::number(clockRate)));
    else if ((previous + counted) % 30 == 0)
        m_log.debug(QStringLiteral("RTCP sender report timing refreshed track=%1 reports=%2 clockRate=%3")
                        .arg(trackName(track), QString::number(previous + counted), QString::number(clockRate)));
}

// A camera that restarts its encoder (a new SSRC), or a stream back after an outage long enough
// for the sequence numbers to have moved far behind the last one seen, would otherwise have every
// packet dropped as old. Reordering stays within a few hundred packets.
bool RtspSessionEngine::isNewSource(RtpMediaTrack track, const RtpPacket& packet, std::uint16_t lastSequence) const
{
    const auto& ssrc = track == RtpMediaTrack::video ? m_videoSsrc : m_audioSsrc;
    if (ssrc && *ssrc != packet.ssrc)
        return true;
    return sequenceDistance(lastSequence, packet.sequenceNumber) < -kReorderWindow;
}

// One stray packet (anyone who can fake the camera's address over UDP can send one) must not restart
// the track: a new source is followed only once two of its packets arrive in sequence, and a packet
// of the tracked source in between ends the probation.
std::optional<RtspSessionEngine::SourceProbation>
RtspSessionEngine::admitNewSource(std::optional<SourceProbation>& probation, const RtpPacket& packet,
                                  nimbra::MonotonicClock::TimePoint receivedAt, std::uint64_t uptimeNanoseconds)
{
    if (probation && probation->first.ssrc == packet.ssrc
        && std::uint16_t(probation->first.sequenceNumber + 1) == packet.sequenceNumber) {
        std::optional<SourceProbation> admitted = std::move(probation);
        probation.reset();
        admitted->first.payload = admitted->firstPayload;
        return admitted;
    }
    probation.emplace(SourceProbation{packet, packet.payload.toByteArray(), receivedAt, uptimeNanoseconds});
    probation->first.payload = probation->firstPayload;
    return std::nullopt;
}

// The first SSRC seen locks the track; a new one (see isNewSource) restarts its timing.
void RtspSessionEngine::updateSsrc(std::uint32_t ssrc, RtpMediaTrack track, const QString& source)
{
    auto& current = track == RtpMediaTrack::video ? m_videoSsrc : m_audioSsrc;
    if (!current || *current == ssrc) {
        current = ssrc;
        return;
    }
    const bool video = track == RtpMediaTrack::video;
    m_log.warning(QStringLiteral("%1 RTP SSRC changed source=%2 old=%3 new=%4; resetting %5 timing")
                      .arg(video ? QStringLiteral("Video") : QStringLiteral("Audio"), source, ssrcText(*current),
                           ssrcText(ssrc), trackName(track)));
    m_mediaTimeline.reset(track);
    m_rtcpSenderReportCounts.erase(track);
    current = ssrc;
}

// Delivers a payload and accounts for what the event stream's bound dropped to make room for it.
void RtspSessionEngine::emitPayload(LiveStreamEvent::Payload payload)
{
    const auto outcome = m_delivery->deliver(std::move(payload));
    if (!outcome)
        return; // the video sink took the frame
    switch (outcome->kind) {
    case LiveEventStream::YieldOutcome::Kind::enqueued:
        flushDroppedEventSummary(QStringLiteral("interval"), false);
        break;
    case LiveEventStream::YieldOutcome::Kind::dropped:
        m_droppedEvents.note(outcome->droppedEvent->payload);
        flushDroppedEventSummary(QStringLiteral("event buffer full"), false);
        break;
    case LiveEventStream::YieldOutcome::Kind::terminated:
        break;
    }
}

void RtspSessionEngine::emitStreaming()
{
    RtspPlayedStreams::notePlayed(resourceOfStream());
    emitPayload(LiveStreamStatus::streaming());
}

void RtspSessionEngine::flushDroppedEventSummary(const QString& reason, bool force)
{
    if (!m_droppedEvents.hasPending())
        return;
    if (const auto line = m_droppedEvents.flush(reason, force, nimbra::MonotonicClock::system()->now()))
        m_log.warning(*line);
}

} // namespace orlentis
