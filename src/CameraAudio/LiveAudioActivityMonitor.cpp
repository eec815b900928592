#include "CameraAudio/LiveAudioActivityMonitor.h"

namespace orlentis {

namespace {
constexpr auto kGap = std::chrono::seconds(2);
constexpr auto kStale = std::chrono::seconds(2);
} // namespace

LiveAudioActivityMonitor::LiveAudioActivityMonitor()
    : m_queue(std::make_unique<nimbra::SerialQueue>(QStringLiteral("Orlentis.AudioActivity")))
{
}

LiveAudioActivityMonitor::~LiveAudioActivityMonitor()
{
    m_queue.reset();
}

void LiveAudioActivityMonitor::sync()
{
    m_queue->sync([] {});
}

void LiveAudioActivityMonitor::setEnabled(bool enabled)
{
    std::lock_guard lock(m_lock);
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    restartLocked();
}

void LiveAudioActivityMonitor::setPresentationActive(bool active)
{
    std::lock_guard lock(m_lock);
    if (m_presentationActive == active)
        return;
    m_presentationActive = active;
    restartLocked();
}

void LiveAudioActivityMonitor::beginSession(std::int64_t sessionID)
{
    std::lock_guard lock(m_lock);
    m_sessionID = sessionID;
    restartLocked();
}

void LiveAudioActivityMonitor::endSession()
{
    std::lock_guard lock(m_lock);
    m_sessionID.reset();
    restartLocked();
}

void LiveAudioActivityMonitor::resetBackground()
{
    std::lock_guard lock(m_lock);
    restartLocked();
}

void LiveAudioActivityMonitor::markUnavailable(std::int64_t sessionID)
{
    std::lock_guard lock(m_lock);
    if (!m_enabled || m_sessionID != sessionID)
        return;
    restartLocked();
    m_snapshot.status = LiveAudioActivitySnapshot::Status::unavailable;
}

LiveAudioActivitySnapshot LiveAudioActivityMonitor::currentSnapshot(nimbra::MonotonicClock::TimePoint now) const
{
    std::lock_guard lock(m_lock);
    if (!m_snapshot.samples.empty() && now - m_snapshot.samples.back().time > kStale)
        return {};
    return m_snapshot;
}

void LiveAudioActivityMonitor::enqueue(const LiveAudioFrame& frame, std::int64_t sessionID)
{
    std::lock_guard lock(m_lock);
    if (!m_enabled || !m_presentationActive || m_sessionID != sessionID)
        return;
    if (m_pendingFrames >= kMaximumPendingFrames)
        return;
    ++m_pendingFrames;
    m_queue->async([this, frame, revision = m_revision] { process(frame, revision); });
}

void LiveAudioActivityMonitor::restartLocked()
{
    ++m_revision;
    m_snapshot = {m_presentationActive ? LiveAudioActivitySnapshot::Status::waiting : LiveAudioActivitySnapshot::Status::paused, {}};
    m_queue->async([this] { resetAnalysis(); });
}

void LiveAudioActivityMonitor::resetAnalysis()
{
    m_decoder.stop();
    m_analyzer = {};
    m_format.reset();
    m_lastFrameAt.reset();
}

void LiveAudioActivityMonitor::process(const LiveAudioFrame& frame, std::int64_t revision)
{
    {
        std::lock_guard lock(m_lock);
        if (revision != m_revision) {
            --m_pendingFrames;
            return;
        }
    }
    auto markFailed = [&] {
        std::lock_guard lock(m_lock);
        if (revision == m_revision)
            m_snapshot = {LiveAudioActivitySnapshot::Status::unavailable, {}};
    };

    const bool gap = m_lastFrameAt && frame.receivedAt - *m_lastFrameAt > kGap;
    if (m_format != frame.format || gap) {
        if (!m_decoder.configure(frame.format)) {
            // Forget the format so the next frame tries again instead of failing on a stopped decoder.
            m_format.reset();
            markFailed();
            finishFrame();
            return;
        }
        m_format = frame.format;
        m_analyzer = {};
        std::lock_guard lock(m_lock);
        if (revision == m_revision)
            m_snapshot = {LiveAudioActivitySnapshot::Status::waiting, {}};
    }
    m_lastFrameAt = frame.receivedAt;

    auto decoded = m_decoder.decode(frame);
    if (!decoded) {
        markFailed();
        finishFrame();
        return;
    }
    std::vector<LiveAudioActivitySample> samples;
    for (const LiveDecodedAudioFrame& pcm : *decoded) {
        auto closed = m_analyzer.analyze(pcm);
        samples.insert(samples.end(), closed.begin(), closed.end());
    }
    applySamples(samples, revision);
    finishFrame();
}

void LiveAudioActivityMonitor::applySamples(const std::vector<LiveAudioActivitySample>& samples, std::int64_t revision)
{
    std::lock_guard lock(m_lock);
    if (revision != m_revision || samples.empty())
        return;
    auto& kept = m_snapshot.samples;
    kept.insert(kept.end(), samples.begin(), samples.end());
    if (kept.size() > kMaximumSamples)
        kept.erase(kept.begin(), kept.end() - kMaximumSamples);
    m_snapshot.status = kept.back().isCalibrating ? LiveAudioActivitySnapshot::Status::calibrating
                                                  : LiveAudioActivitySnapshot::Status::active;
}

void LiveAudioActivityMonitor::finishFrame()
{
    std::lock_guard lock(m_lock);
    --m_pendingFrames;
}

} // namespace orlentis
