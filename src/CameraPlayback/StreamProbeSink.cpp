#include "CameraPlayback/StreamProbeSink.h"

#include "CameraVideo/VideoSnapshotEncoder.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/QueuedCall.h"
#include "NimbraCore/SerialQueue.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <limits>
#include <variant>

namespace orlentis {

StreamProbeSink::StreamProbeSink(std::optional<double> maximumDimension) : m_maximumDimension(maximumDimension) {}

nimbra::SerialQueue& StreamProbeSink::decodeQueue()
{
    static nimbra::SerialQueue queue(QStringLiteral("Orlentis.StreamProbe.decode"));
    return queue;
}

nimbra::SerialQueue& StreamProbeSink::timerQueue()
{
    static nimbra::SerialQueue queue(QStringLiteral("Orlentis.StreamProbe.timer"));
    return queue;
}

QString StreamProbeSink::timeoutText(double timeoutSeconds)
{
    const double whole = std::trunc(timeoutSeconds);
    const long long seconds = std::isfinite(whole) ? static_cast<long long>(whole) : 0;
    return QStringLiteral("No video arrived within ") + QString::number(seconds) + QStringLiteral(" seconds.");
}

std::optional<LiveVideoFormat> StreamProbeSink::videoFormat() const
{
    std::lock_guard guard(m_lock);
    return m_video;
}

std::optional<LiveAudioFormat> StreamProbeSink::audioFormat() const
{
    std::lock_guard guard(m_lock);
    return m_audio;
}

int StreamProbeSink::encodedFrames() const
{
    std::lock_guard guard(m_lock);
    return m_encoded;
}

void StreamProbeSink::receive(const LiveStreamEvent::Payload& payload)
{
    if (const auto* format = std::get_if<LiveVideoFormat>(&payload)) {
        std::lock_guard guard(m_lock);
        m_video = *format;
    } else if (const auto* format = std::get_if<LiveAudioFormat>(&payload)) {
        std::lock_guard guard(m_lock);
        m_audio = *format;
    } else if (const auto* frame = std::get_if<LiveVideoFrame>(&payload)) {
        if (!frame->isKeyFrame)
            return;
        LiveVideoFormat format;
        {
            std::lock_guard guard(m_lock);
            // One frame at a time, and only while a picture is wanted and the format is known.
            if (m_decoding || m_ended || !m_waiting || !m_video)
                return;
            m_decoding = true;
            format = *m_video;
        }
        decodeQueue().async([self = shared_from_this(), frame = *frame, format = std::move(format)] {
            self->decode(frame, format);
        });
    }
}

void StreamProbeSink::decode(const LiveVideoFrame& frame, const LiveVideoFormat& format)
{
    {
        std::lock_guard guard(m_lock);
        if (m_ended || !m_waiting)
            return;
        ++m_encoded;
    }
    auto jpeg = VideoSnapshotEncoder::jpeg(frame, format, m_maximumDimension);
    if (!jpeg) {
        // The next key frame is tried within the same time-out.
        std::lock_guard guard(m_lock);
        m_decoding = false;
        return;
    }
    finish(CameraSnapshot(std::move(*jpeg), nimbra::Date::now()));
}

void StreamProbeSink::interrupted(const QString& reason)
{
    finish(std::unexpected(reason));
}

void StreamProbeSink::end()
{
    std::lock_guard guard(m_lock);
    m_ended = true;
}

void StreamProbeSink::finish(Outcome outcome)
{
    std::coroutine_handle<> waiter;
    {
        std::lock_guard guard(m_lock);
        waiter = std::exchange(m_waiting, {});
        if (!waiter)
            return;
        m_outcome = std::move(outcome);
    }
    // The probe runs on the main thread; it continues there, outside this call.
    nimbra::queueCall(QCoreApplication::instance(), [waiter] { waiter.resume(); });
}

bool StreamProbeSink::SnapshotAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    {
        std::lock_guard guard(m_sink->m_lock);
        if (m_sink->m_ended || m_sink->m_waiting) {
            m_immediate = std::unexpected(QStringLiteral("The stream preview already finished."));
            return false;
        }
        m_sink->m_waiting = handle;
    }
    // Never cancelled: after an answer it finds no waiter and does nothing.
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::clamp(m_timeout, 0.0, 1.0e6)));
    const QString text = timeoutText(m_timeout);
    timerQueue().asyncAfter(delay, [weak = std::weak_ptr<StreamProbeSink>(m_sink), text] {
        if (auto sink = weak.lock())
            sink->finish(std::unexpected(text));
    });
    return true;
}

StreamProbeSink::Outcome StreamProbeSink::SnapshotAwaiter::await_resume()
{
    if (m_immediate)
        return std::move(*m_immediate);
    std::lock_guard guard(m_sink->m_lock);
    return std::move(*m_sink->m_outcome);
}

} // namespace orlentis
