#pragma once

#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/LiveVideoFrame.h"
#include "Models/CameraSnapshot.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// Keeps a recent still of a playing camera: takes a key frame at most every 30 seconds (5 after
// a failed attempt), decodes and scales it to 640 pixels away from the caller's thread on the
// one queue all cameras share, and hands the JPEG to the owner.
class LiveVideoSnapshotter : public std::enable_shared_from_this<LiveVideoSnapshotter> {
public:
    using OnSnapshot = std::function<void(const CameraSnapshot&)>;
    using Encoder = std::function<std::optional<QByteArray>(const LiveVideoFrame&, const LiveVideoFormat&)>;

    struct Gate {
        std::uint64_t generation = 0;
        bool active = false;
        bool suspended = false;
        bool inFlight = false;
        std::optional<nimbra::MonotonicClock::TimePoint> nextCapture;
    };

    static constexpr std::chrono::seconds kInterval{30};
    static constexpr std::chrono::seconds kRetryInterval{5};
    static constexpr double kMaximumDimension = 640;

    // `onSnapshot` runs on the shared snapshot queue. The clocks and encoder are for tests.
    static std::shared_ptr<LiveVideoSnapshotter> make(OnSnapshot onSnapshot,
                                                      std::shared_ptr<nimbra::MonotonicClock> clock = nimbra::MonotonicClock::system(),
                                                      std::shared_ptr<nimbra::WallClock> wallClock = nimbra::WallClock::system(),
                                                      Encoder encoder = {});

    void start();
    void stop();
    void setSuspended(bool suspended);
    void update(const LiveVideoFormat& format);
    // Returns at once; any thread.
    void capture(const LiveVideoFrame& frame);

    Gate gate() const;

    // "Orlentis.CameraSnapshots": serializes snapshot decoding across all cameras.
    static nimbra::SerialQueue& queue();

    // Lets the encode under way finish and drops every still not yet encoded, for good: an encode
    // must not run into QtGui's teardown. Runs by itself when the application object is destroyed
    // (a post routine the queue registers); call it earlier where a process leaves another way.
    static void drainForExit();

private:
    LiveVideoSnapshotter(OnSnapshot onSnapshot, std::shared_ptr<nimbra::MonotonicClock> clock,
                         std::shared_ptr<nimbra::WallClock> wallClock, Encoder encoder);
    void run(std::uint64_t generation, const LiveVideoFrame& frame, const LiveVideoFormat& format, nimbra::Date capturedAt);

    mutable std::mutex m_lock;
    nimbra::NimbraLogger m_logger{QStringLiteral("CameraSnapshots")};
    Gate m_gate;
    std::optional<LiveVideoFormat> m_format;
    const OnSnapshot m_onSnapshot;
    const std::shared_ptr<nimbra::MonotonicClock> m_clock;
    const std::shared_ptr<nimbra::WallClock> m_wallClock;
    const Encoder m_encoder;
};

} // namespace orlentis
