#pragma once

#include "CameraPlayback/LivePlaybackAudioOutput.h"
#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraCapture/PlaybackCaptureController.h"
#include "LiveStreaming/LiveStreamSession.h"
#include "NimbraCore/Clock.h"
#include "PlaybackTestSupport.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <vector>

namespace orlentis::test {

// A source whose events the test yields by hand.
class FakeLiveSession final : public LiveStreamSession {
public:
    std::shared_ptr<LiveEventStream> events() const override { return m_stream; }
    QCoro::Task<> start() override
    {
        ++starts;
        co_return;
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        m_stream->yield(LiveStreamEvent{LiveStreamStatus::stopped()});
        m_stream->finish();
        co_return;
    }
    void cancelImmediately(const QString& reason) override
    {
        cancels.push_back(reason);
        m_stream->finish();
    }
    void setVideoSink(std::shared_ptr<LiveVideoFrameSink> sink) override { videoSink = std::move(sink); }
    void setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink) override { captureSink = std::move(sink); }
    std::optional<LiveStreamReception> reception() const override { return measured; }

    void yield(LiveStreamEvent::Payload payload) { m_stream->yield(LiveStreamEvent{std::move(payload)}); }
    void finish() { m_stream->finish(); }

    int starts = 0;
    int stops = 0;
    std::vector<QString> cancels;
    std::shared_ptr<LiveVideoFrameSink> videoSink;
    std::shared_ptr<LiveMediaCaptureSink> captureSink;
    // What the test says the session measured of its video's arrival.
    std::optional<LiveStreamReception> measured;

private:
    std::shared_ptr<LiveEventStream> m_stream = std::make_shared<LiveEventStream>(256);
};

// Single-shot work the test fires by hand instead of waiting for real time.
class ManualSchedule {
public:
    struct Entry {
        std::chrono::nanoseconds delay;
        std::function<void()> work;
        std::shared_ptr<bool> cancelled;
    };

    LivePlaybackViewModel::Schedule schedule()
    {
        return [this](std::chrono::nanoseconds delay, std::function<void()> work) -> std::function<void()> {
            auto cancelled = std::make_shared<bool>(false);
            m_entries.push_back({delay, std::move(work), cancelled});
            return [cancelled] { *cancelled = true; };
        };
    }

    std::vector<Entry> pending() const
    {
        std::vector<Entry> result;
        for (const auto& entry : m_entries)
            if (!*entry.cancelled)
                result.push_back(entry);
        return result;
    }
    std::optional<std::chrono::nanoseconds> pendingDelay() const
    {
        const auto entries = pending();
        return entries.empty() ? std::nullopt : std::optional(entries.front().delay);
    }
    // Runs every pending entry.
    void fire()
    {
        auto entries = std::move(m_entries);
        m_entries.clear();
        for (auto& entry : entries) {
            if (*entry.cancelled)
                continue;
            *entry.cancelled = true;
            entry.work();
        }
    }

private:
    std::vector<Entry> m_entries;
};

class FakeAudioSink final : public PlaybackAudioSink {
public:
    void setEventHandler(EventHandler handler) override { m_handler = std::move(handler); }
    std::expected<void, OrlentisError> configure(const LiveAudioFormat&) override
    {
        ++configures;
        return {};
    }
    void enqueue(const LiveAudioFrame&) override { ++enqueued; }
    void setVolume(float value) override { volume = value; }
    void stop(const QString& reason) override { stopReasons.push_back(reason); }
    QString diagnostics() override { return QStringLiteral("fake"); }
    bool needsRecovery() override { return failing; }

    int configures = 0;
    int enqueued = 0;
    float volume = -1;
    bool failing = false;
    std::vector<QString> stopReasons;

private:
    EventHandler m_handler;
};

class FakeLease final : public PlaybackAudioLease {
public:
    bool allowsPlayback() const override { return true; }
    void release() override {}
};

class FakeCapture final : public PlaybackCaptureController {
public:
    std::shared_ptr<LiveMediaCaptureSink> beginStream() override
    {
        ++streams;
        return nullptr;
    }
    void endStream(const QString& reason) override { endReasons.push_back(reason); }
    QCoro::Task<> stopAndWait() override
    {
        ++stopAndWaits;
        co_return;
    }
    void stopForBackground() override {}
    void resumeFromBackground() override {}

    int streams = 0;
    int stopAndWaits = 0;
    std::vector<QString> endReasons;
};

// Everything a view model under test talks to.
struct PlaybackHarness {
    std::shared_ptr<nimbra::ManualMonotonicClock> clock = std::make_shared<nimbra::ManualMonotonicClock>();
    ManualSchedule schedule;
    ManualSchedule healthTicks;
    std::vector<std::shared_ptr<FakeLiveSession>> sessions;
    // The transport each session was asked for, in order.
    std::vector<CameraTransportMode> transports;
    std::deque<OrlentisError> startupFailures;
    // When set, session creation waits until the test opens it.
    std::shared_ptr<ManualGate<bool>> sessionGate;
    std::vector<std::shared_ptr<FakeAudioSink>> sinks;
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::shared_ptr<LivePlaybackAudioOutput> audioOutput = LivePlaybackAudioOutput::make(
        [this] {
            auto sink = std::make_shared<FakeAudioSink>();
            sinks.push_back(sink);
            return sink;
        },
        [](LiveApplicationAudioSession::EventHandler) -> std::expected<std::unique_ptr<PlaybackAudioLease>, OrlentisError> {
            return std::make_unique<FakeLease>();
        },
        clock);

    LivePlaybackViewModel::Dependencies dependencies()
    {
        LivePlaybackViewModel::Dependencies dependencies;
        dependencies.makeSession = [this](CameraRecord camera, QList<UniFiProtectSystemRecord>) -> QCoro::Task<LiveSessionFactory::SessionResult> {
            transports.push_back(camera.transport);
            if (auto gate = sessionGate)
                co_await *gate;
            if (!startupFailures.empty()) {
                auto error = startupFailures.front();
                startupFailures.pop_front();
                co_return std::unexpected(error);
            }
            auto session = std::make_shared<FakeLiveSession>();
            sessions.push_back(session);
            co_return LiveSessionFactory::MadeSession{session};
        };
        dependencies.audioOutput = audioOutput;
        dependencies.capture = capture;
        dependencies.clock = clock;
        dependencies.schedule = schedule.schedule();
        dependencies.scheduleHealth = healthTicks.schedule();
        dependencies.audioPermitted = [] { return true; };
        dependencies.resumeApplicationAudio = [] {};
        dependencies.jitter = [](std::uint64_t) { return std::uint64_t(0); };
        dependencies.takesSnapshots = false;
        return dependencies;
    }

    std::unique_ptr<LivePlaybackViewModel> makeViewModel(CameraConnectionKind kind = CameraConnectionKind::rtsp,
                                                         CameraTransportMode transport = CameraTransportMode::tcp)
    {
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.name = QStringLiteral("Porch");
        camera.kind = kind;
        camera.transport = transport;
        camera.endpoint = QStringLiteral("rtsp://10.0.0.4/live");
        return std::make_unique<LivePlaybackViewModel>(camera, 0, dependencies());
    }

    // Starts playback and brings the first session to streaming.
    std::shared_ptr<FakeLiveSession> startStreaming(LivePlaybackViewModel& viewModel)
    {
        const auto before = sessions.size();
        viewModel.start();
        EXPECT_TRUE(waitUntil([&] { return sessions.size() > before; }));
        auto session = sessions.back();
        session->yield(LiveStreamStatus::streaming());
        EXPECT_TRUE(waitUntil([&] { return viewModel.status().kind == LiveStreamStatus::Kind::streaming; }));
        return session;
    }
};

} // namespace orlentis::test
