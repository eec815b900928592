#pragma once

#include "LiveStreaming/LivePayloadDelivery.h"
#include "LiveStreaming/LiveStreamSession.h"
#include "LiveStreaming/MediaTime.h"
#include "NimbraCore/Clock.h"

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace orlentis {

class RhombusRawStreamConnection;

// Plays one Rhombus camera from the raw H.264 stream it publishes on the local network: one GET
// whose endless body is an Annex B byte stream, turned into a format, frames on a 90 kHz clock
// and one terminal status. It never reconnects; recovery makes a new session.
//
// The connection runs on a shared media thread; every entry point here returns at once. The
// stream address is a bearer link, so logs carry only its origin and a digest of its path.
class RhombusRawVideoSession final : public LiveStreamSession {
public:
    static constexpr std::size_t kEventCapacity = LiveEventStream::kNetworkSourceCapacity;
    static constexpr std::int32_t kTimescale = 90000;

    struct Options {
        // Trust anchors for the camera's certificate; the system's when unset. Verification is
        // never turned off.
        std::optional<QSslConfiguration> sslConfiguration;
        // No byte for this long ends the stream.
        std::chrono::milliseconds idleTimeout{15000};
        // A stream that has delivered no frame by then fails: a camera answering with an endless
        // body that is not H.264 would otherwise look like it is connecting forever.
        std::chrono::milliseconds firstFrameTimeout{20000};
    };

    // Presentation times of frames that arrive in chunks. Evenly spaced by the declared frame
    // rate while arrivals stay near that grid; when they drift apart by more than half a second
    // the clock follows arrival, but never moves backwards: frames that arrive in a burst would
    // otherwise be handed times before the ones already delivered.
    struct FrameClock {
        std::optional<std::int64_t> frameDuration; // ticks of kTimescale
        std::optional<nimbra::MonotonicClock::TimePoint> startedAt;
        std::int64_t nominal = 0;
        int reanchors = 0;

        // 0 < rate ≤ 240 gives round(90000 / rate) ticks per frame; anything else times by arrival.
        void setFrameRate(std::optional<double> rate);
        MediaTime presentationTime(nimbra::MonotonicClock::TimePoint arrival);
    };

    explicit RhombusRawVideoSession(QUrl streamURL);
    RhombusRawVideoSession(QUrl streamURL, Options options);
    ~RhombusRawVideoSession() override;
    RhombusRawVideoSession(const RhombusRawVideoSession&) = delete;
    RhombusRawVideoSession& operator=(const RhombusRawVideoSession&) = delete;

    std::shared_ptr<LiveEventStream> events() const override;
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    void cancelImmediately(const QString& reason) override;
    void setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink) override;
    void setVideoSink(std::shared_ptr<LiveVideoFrameSink> sink) override;

    // "scheme://host:port" and the first 8 hex digits of the path's SHA-256: enough to tell
    // streams apart in a log without handing anyone the link.
    static QString loggedURL(const QUrl& url);

    struct State;

private:
    void startNow();

    std::shared_ptr<State> m_state;
    std::shared_ptr<RhombusRawStreamConnection> m_connection;
};

} // namespace orlentis
