#pragma once

#include "CameraPlayback/CameraStreamProbeJob.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// Opens one candidate stream just long enough to learn its formats and take one JPEG, then
// closes it. Never fails: every outcome is a result. Runs on the main thread (the ONVIF client
// and the sessions' control live there) and never blocks it: decoding has its own thread.
class CameraStreamProbe {
public:
    // Ends a probe early, from the main thread. A cancelled probe's result is dropped by its queue.
    class Cancellation {
    public:
        void cancel();
        bool isCancelled() const;
        // Called at once when already cancelled. One handler at a time; an empty one removes it.
        void setHandler(std::function<void()> handler);

    private:
        mutable std::mutex m_lock;
        bool m_cancelled = false;
        std::function<void()> m_handler;
    };

    static inline const QString kCancelledText = QStringLiteral("The stream preview was cancelled.");
    static inline const QString kEndedText = QStringLiteral("The stream ended before a picture arrived.");

    CameraStreamProbe() = delete;

    // "The stream could not be opened within N seconds." with the whole seconds of the time-out.
    static QString openTimeoutText(double timeoutSeconds);

    // Opening (resolving the address, creating the session) and then the wait for the first
    // picture each have the time-out. An open given up on goes on by itself until its own
    // requests end; a session it makes then is cancelled without being started. Runs on the
    // main thread.
    static QCoro::Task<CameraStreamProbeResult> probe(CameraStreamProbeJob job, double timeoutSeconds,
                                                      std::optional<double> maximumDimension,
                                                      std::shared_ptr<Cancellation> cancellation);
};

} // namespace orlentis
