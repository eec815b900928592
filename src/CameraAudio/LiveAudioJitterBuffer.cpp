#include "CameraAudio/LiveAudioJitterBuffer.h"

#include "CameraAudio/AudioStreamDescription.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

double secondsOf(const MediaTime& time)
{
    return time.isValid() ? static_cast<double>(time.value) / time.timescale : NAN;
}

// a − b in seconds, NaN when either is invalid.
double secondsBetween(const MediaTime& a, const MediaTime& b)
{
    if (!a.isValid() || !b.isValid())
        return NAN;
    const __int128 numerator = static_cast<__int128>(a.value) * b.timescale - static_cast<__int128>(b.value) * a.timescale;
    return static_cast<double>(numerator) / (static_cast<double>(a.timescale) * b.timescale);
}

bool isEarlier(const MediaTime& a, const MediaTime& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() && !b.isValid(); // invalid times sort last
    return static_cast<__int128>(a.value) * b.timescale < static_cast<__int128>(b.value) * a.timescale;
}

bool isSameTime(const MediaTime& a, const MediaTime& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return static_cast<__int128>(a.value) * b.timescale == static_cast<__int128>(b.value) * a.timescale;
}

std::int16_t sequenceDifference(std::uint16_t a, std::uint16_t b)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b));
}

// The end of a frame: its start plus its playback duration, in the finer of the two timescales.
std::optional<MediaTime> endTime(const LiveAudioFrame& frame)
{
    const MediaTime start = frame.presentationTime;
    if (!start.isValid())
        return std::nullopt;
    const std::int64_t count = std::max<std::int64_t>(frame.sampleCount, 1);
    MediaTime length;
    if (frame.duration.isValid())
        length = MediaTime{frame.duration.value * count, frame.duration.timescale};
    else if (frame.format.sampleRate >= 1 && frame.format.sampleRate <= INT32_MAX)
        length = MediaTime{nominalFramesPerPacket(frame.format) * count, static_cast<std::int32_t>(frame.format.sampleRate)};
    else
        return start;
    const std::int32_t timescale = std::max(start.timescale, length.timescale);
    return MediaTime{start.convertedTo(timescale).value + length.convertedTo(timescale).value, timescale};
}

QString millisecondsText(double seconds)
{
    return QLocale::c().toString(seconds * 1000.0, 'f', 1);
}

} // namespace

LiveAudioJitterBuffer::LiveAudioJitterBuffer(const LiveAudioJitterBufferConfiguration& configuration)
    : m_configuration(configuration)
{
    reset();
}

double LiveAudioJitterBuffer::playbackDurationSeconds(const LiveAudioFrame& frame)
{
    const std::int64_t count = std::max<std::int64_t>(frame.sampleCount, 1);
    const double perPacket = secondsOf(frame.duration);
    if (std::isfinite(perPacket))
        return perPacket * static_cast<double>(count);
    if (frame.format.sampleRate < 1)
        return 0;
    return static_cast<double>(nominalFramesPerPacket(frame.format) * count) / static_cast<double>(frame.format.sampleRate);
}

bool LiveAudioJitterBuffer::isOrderedBefore(const LiveAudioFrame& a, const LiveAudioFrame& b)
{
    if (a.rtpSequenceNumber && b.rtpSequenceNumber)
        return sequenceDifference(*b.rtpSequenceNumber, *a.rtpSequenceNumber) > 0;
    return isEarlier(a.presentationTime, b.presentationTime);
}

double LiveAudioJitterBuffer::bufferedSeconds() const
{
    double total = 0;
    for (const LiveAudioFrame& frame : m_frames) {
        const double seconds = playbackDurationSeconds(frame);
        if (std::isfinite(seconds))
            total += seconds;
    }
    return total;
}

LiveAudioJitterBuffer::Lateness LiveAudioJitterBuffer::lateness(const LiveAudioFrame& frame) const
{
    if (frame.rtpSequenceNumber && m_lastReleasedSequenceNumber)
        return sequenceDifference(*frame.rtpSequenceNumber, *m_lastReleasedSequenceNumber) <= 0 ? Lateness::bySequence
                                                                                                 : Lateness::onTime;
    if (m_lastReleasedEndTime) {
        const double gap = secondsBetween(frame.presentationTime, *m_lastReleasedEndTime);
        if (std::isfinite(gap) && gap < -0.001)
            return Lateness::byPresentation;
    }
    return Lateness::onTime;
}

bool LiveAudioJitterBuffer::isDuplicate(const LiveAudioFrame& frame)
{
    for (const LiveAudioFrame& held : m_frames) {
        if (frame.rtpSequenceNumber) {
            if (held.rtpSequenceNumber == frame.rtpSequenceNumber) {
                ++m_counters.droppedDuplicateFrames;
                ++m_counters.droppedDuplicateSequenceFrames;
                return true;
            }
        } else if (isSameTime(held.presentationTime, frame.presentationTime)) {
            ++m_counters.droppedDuplicateFrames;
            ++m_counters.droppedDuplicatePresentationFrames;
            return true;
        }
    }
    return false;
}

std::vector<LiveAudioFrame> LiveAudioJitterBuffer::insert(const LiveAudioFrame& frame)
{
    if (const Lateness late = lateness(frame); late != Lateness::onTime) {
        // A camera restart starts a new sequence or timeline that reads as "late" forever; a run
        // of late frames with nothing on time between them means the source has moved on.
        if (++m_consecutiveLateFrames < kResynchronizeAfterLateFrames) {
            ++m_counters.droppedLateFrames;
            ++(late == Lateness::bySequence ? m_counters.droppedLateSequenceFrames
                                            : m_counters.droppedLatePresentationFrames);
            return {};
        }
        m_consecutiveLateFrames = 0;
        m_lastReleasedSequenceNumber.reset();
        m_lastReleasedEndTime.reset();
        ++m_counters.resynchronizations;
        // Frames still held belong to the old timeline and would sort wrongly against the new one.
        m_counters.droppedOverflowFrames += static_cast<std::int64_t>(m_frames.size());
        m_frames.clear();
    } else {
        m_consecutiveLateFrames = 0;
    }
    if (isDuplicate(frame))
        return {};

    ++m_counters.insertedFrames;
    // Insert from the back: frames mostly arrive in order, and equal frames keep arrival order.
    auto position = m_frames.end();
    while (position != m_frames.begin() && isOrderedBefore(frame, *(position - 1)))
        --position;
    m_frames.insert(position, frame);

    while (bufferedSeconds() > m_configuration.maximumBufferedSeconds && !m_frames.empty()) {
        m_frames.erase(m_frames.begin());
        ++m_counters.droppedOverflowFrames;
    }

    if (m_isRebuffering) {
        double own = playbackDurationSeconds(frame);
        if (!std::isfinite(own))
            own = 0;
        if (bufferedSeconds() < m_currentTargetSeconds + own)
            return {};
        m_isRebuffering = false;
    }

    std::vector<LiveAudioFrame> released = releaseReadyFrames();
    m_counters.releasedFrames += static_cast<std::int64_t>(released.size());
    if (!released.empty()) {
        const LiveAudioFrame& last = released.back();
        m_lastReleasedSequenceNumber = last.rtpSequenceNumber;
        m_lastReleasedEndTime = endTime(last);
    }
    return released;
}

std::vector<LiveAudioFrame> LiveAudioJitterBuffer::releaseReadyFrames()
{
    std::vector<LiveAudioFrame> released;
    while (!m_frames.empty()) {
        double first = playbackDurationSeconds(m_frames.front());
        if (!std::isfinite(first))
            first = 0;
        if (m_currentTargetSeconds <= 0 || bufferedSeconds() - first + 0.000001 >= m_currentTargetSeconds) {
            released.push_back(std::move(m_frames.front()));
            m_frames.erase(m_frames.begin());
        } else {
            break;
        }
    }
    return released;
}

void LiveAudioJitterBuffer::requestRebuffer(const QString&, std::optional<MediaTime> frameDuration)
{
    ++m_counters.rebufferCount;
    m_isRebuffering = true;
    if (!frameDuration)
        return;
    const double seconds = secondsOf(*frameDuration);
    const double step = std::isfinite(seconds) ? std::max(seconds, 0.001) : 0.064;
    m_currentTargetSeconds = std::min(std::max(m_configuration.minimumTargetSeconds, m_currentTargetSeconds + step),
                                      m_configuration.maximumTargetSeconds);
}

bool LiveAudioJitterBuffer::relaxTarget(std::optional<MediaTime> frameDuration)
{
    const double seconds = frameDuration ? secondsOf(*frameDuration) : NAN;
    const double step = std::isfinite(seconds) ? std::max(seconds, 0.001) : 0.064;
    const double candidate = std::max(m_configuration.minimumTargetSeconds, m_currentTargetSeconds - step);
    if (m_currentTargetSeconds > candidate) {
        m_currentTargetSeconds = candidate;
        return true;
    }
    return false;
}

void LiveAudioJitterBuffer::reset()
{
    m_frames.clear();
    m_currentTargetSeconds = std::max(m_configuration.initialTargetSeconds, m_configuration.minimumTargetSeconds);
    m_isRebuffering = true;
    m_lastReleasedSequenceNumber.reset();
    m_lastReleasedEndTime.reset();
    m_consecutiveLateFrames = 0;
    m_counters = {};
}

LiveAudioJitterBufferDiagnostics LiveAudioJitterBuffer::diagnostics() const
{
    LiveAudioJitterBufferDiagnostics diagnostics = m_counters;
    diagnostics.targetSeconds = m_currentTargetSeconds;
    diagnostics.bufferedSeconds = bufferedSeconds();
    diagnostics.bufferedFrames = static_cast<std::int64_t>(m_frames.size());
    diagnostics.isRebuffering = m_isRebuffering;
    return diagnostics;
}

QString LiveAudioJitterBufferDiagnostics::description() const
{
    return QStringLiteral("inserted=%1 released=%2 duplicateDrops=%3(seq=%4,time=%5) lateDrops=%6(seq=%7,time=%8) "
                          "overflowDrops=%9 rebufferCount=%10 resyncCount=%11 targetMs=%12 bufferedMs=%13 "
                          "bufferedFrames=%14 rebuffering=%15")
        .arg(insertedFrames).arg(releasedFrames).arg(droppedDuplicateFrames).arg(droppedDuplicateSequenceFrames)
        .arg(droppedDuplicatePresentationFrames).arg(droppedLateFrames).arg(droppedLateSequenceFrames)
        .arg(droppedLatePresentationFrames).arg(droppedOverflowFrames).arg(rebufferCount).arg(resynchronizations)
        .arg(millisecondsText(targetSeconds), millisecondsText(bufferedSeconds)).arg(bufferedFrames)
        .arg(isRebuffering ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace orlentis
