#include "CameraVideo/LiveVideoSnapshotter.h"

#include "CameraVideo/VideoSnapshotEncoder.h"

#include <QCoreApplication>

#include <atomic>

namespace orlentis {

namespace {

// Set once drainForExit() has begun: no still is queued or encoded after it.
std::atomic<bool> g_draining{false};
// The shared queue while it exists; a post routine of a static application object may run after
// the queue's own static was destroyed.
std::atomic<nimbra::SerialQueue*> g_queue{nullptr};

} // namespace

std::shared_ptr<LiveVideoSnapshotter> LiveVideoSnapshotter::make(OnSnapshot onSnapshot,
                                                                 std::shared_ptr<nimbra::MonotonicClock> clock,
                                                                 std::shared_ptr<nimbra::WallClock> wallClock,
                                                                 Encoder encoder)
{
    if (!encoder) {
        encoder = [](const LiveVideoFrame& frame, const LiveVideoFormat& format) {
            return VideoSnapshotEncoder::jpeg(frame, format, kMaximumDimension);
        };
    }
    return std::shared_ptr<LiveVideoSnapshotter>(
        new LiveVideoSnapshotter(std::move(onSnapshot), std::move(clock), std::move(wallClock), std::move(encoder)));
}

LiveVideoSnapshotter::LiveVideoSnapshotter(OnSnapshot onSnapshot, std::shared_ptr<nimbra::MonotonicClock> clock,
                                           std::shared_ptr<nimbra::WallClock> wallClock, Encoder encoder)
    : m_onSnapshot(std::move(onSnapshot)), m_clock(std::move(clock)), m_wallClock(std::move(wallClock)),
      m_encoder(std::move(encoder))
{
}

nimbra::SerialQueue& LiveVideoSnapshotter::queue()
{
    struct Shared {
        nimbra::SerialQueue queue{QStringLiteral("Orlentis.CameraSnapshots")};
        Shared()
        {
            g_queue = &queue;
            // Qt calls post routines first thing in the application object's destructor, while
            // QtGui is still whole.
            qAddPostRoutine(&LiveVideoSnapshotter::drainForExit);
        }
        ~Shared() { g_queue = nullptr; }
    };
    static Shared shared;
    return shared.queue;
}

void LiveVideoSnapshotter::drainForExit()
{
    g_draining = true;
    // Everything queued before this point runs now, and finds g_draining set: it hands its frame
    // back unencoded. Only the encode already under way is waited for.
    if (auto* queue = g_queue.load(); queue && !queue->isCurrent())
        queue->sync([] {});
}

void LiveVideoSnapshotter::start()
{
    std::lock_guard lock(m_lock);
    ++m_gate.generation;
    m_gate.active = true;
    m_gate.nextCapture.reset();
    m_format.reset();
}

void LiveVideoSnapshotter::stop()
{
    std::lock_guard lock(m_lock);
    ++m_gate.generation;
    m_gate.active = false;
    m_gate.nextCapture.reset();
    m_format.reset();
}

void LiveVideoSnapshotter::setSuspended(bool suspended)
{
    std::lock_guard lock(m_lock);
    if (m_gate.suspended == suspended)
        return;
    m_gate.suspended = suspended;
    ++m_gate.generation;
    m_gate.nextCapture.reset();
}

void LiveVideoSnapshotter::update(const LiveVideoFormat& format)
{
    std::lock_guard lock(m_lock);
    m_format = format;
}

LiveVideoSnapshotter::Gate LiveVideoSnapshotter::gate() const
{
    std::lock_guard lock(m_lock);
    return m_gate;
}

void LiveVideoSnapshotter::capture(const LiveVideoFrame& frame)
{
    if (!frame.isKeyFrame || frame.accessUnit.isEmpty() || g_draining)
        return;
    std::uint64_t generation = 0;
    LiveVideoFormat format;
    {
        std::lock_guard lock(m_lock);
        if (!m_format || m_format->codec != frame.codec)
            return;
        const auto now = m_clock->now();
        if (!m_gate.active || m_gate.suspended || m_gate.inFlight || (m_gate.nextCapture && *m_gate.nextCapture > now))
            return;
        m_gate.inFlight = true;
        generation = m_gate.generation;
        format = *m_format;
    }
    const nimbra::Date capturedAt = m_wallClock->now();
    std::weak_ptr<LiveVideoSnapshotter> weak = weak_from_this();
    queue().async([weak, generation, frame, format, capturedAt] {
        if (auto self = weak.lock())
            self->run(generation, frame, format, capturedAt);
    });
}

void LiveVideoSnapshotter::run(std::uint64_t generation, const LiveVideoFrame& frame, const LiveVideoFormat& format,
                               nimbra::Date capturedAt)
{
    bool current = false;
    {
        std::lock_guard lock(m_lock);
        current = m_gate.active && !m_gate.suspended && m_gate.generation == generation;
    }
    if (g_draining)
        current = false;
    std::optional<QByteArray> jpeg;
    if (current) {
        jpeg = m_encoder(frame, format);
        if (!jpeg)
            m_logger.debug(QStringLiteral("Could not convert snapshot keyframe codec=") + rawValue(frame.codec));
    }
    bool deliver = false;
    {
        std::lock_guard lock(m_lock);
        m_gate.inFlight = false;
        if (m_gate.active && !m_gate.suspended && m_gate.generation == generation) {
            m_gate.nextCapture = m_clock->now() + (jpeg ? kInterval : kRetryInterval);
            deliver = jpeg.has_value();
        }
    }
    if (deliver && m_onSnapshot)
        m_onSnapshot(CameraSnapshot(std::move(*jpeg), capturedAt));
}

} // namespace orlentis
