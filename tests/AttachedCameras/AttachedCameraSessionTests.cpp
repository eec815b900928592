#include "AttachedCameras/AttachedCameraSession.h"
#include "AttachedCameras/AttachedCameraSessionFactory.h"
#include "AttachedCameras/SyntheticCaptureBackend.h"
#include "AttachedCameras/SyntheticCaptureDevice.h"
#include "AttachedCameras/SyntheticMicrophone.h"
#include "LiveStreaming/LiveApplicationAudioSession.h"
#include "LiveStreaming/LiveStreamStatus.h"
#include "Models/OrlentisError.h"

#include "H264TestDecoder.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace orlentis;
using orlentis::test::waitUntil;

namespace {

// Records what a capture sink sees, and whether two calls ever overlapped or came from two threads.
class RecordingCaptureSink final : public LiveMediaCaptureSink {
public:
    void receive(const LiveStreamEvent::Payload& payload) override
    {
        if (m_inside.exchange(true))
            m_overlapped = true;
        {
            std::lock_guard lock(m_mutex);
            m_threads.insert(std::this_thread::get_id());
            m_payloads.push_back(payload);
        }
        m_inside = false;
    }
    void interrupted(const QString& reason) override
    {
        std::lock_guard lock(m_mutex);
        m_reasons.push_back(reason);
    }

    std::vector<LiveStreamEvent::Payload> payloads()
    {
        std::lock_guard lock(m_mutex);
        return m_payloads;
    }
    std::vector<QString> reasons()
    {
        std::lock_guard lock(m_mutex);
        return m_reasons;
    }
    std::size_t threadCount()
    {
        std::lock_guard lock(m_mutex);
        return m_threads.size();
    }
    bool overlapped() const { return m_overlapped; }

private:
    std::mutex m_mutex;
    std::vector<LiveStreamEvent::Payload> m_payloads;
    std::vector<QString> m_reasons;
    std::set<std::thread::id> m_threads;
    std::atomic<bool> m_inside{false};
    std::atomic<bool> m_overlapped{false};
};

class CountingVideoSink final : public LiveVideoFrameSink {
public:
    void receive(const LiveVideoFrame&) override { ++frames; }
    std::atomic<int> frames{0};
};

// Drains a session's stream as a consumer would.
struct StreamReader {
    std::shared_ptr<LiveEventStream> stream;
    std::vector<LiveStreamEvent::Payload> payloads;

    void drain()
    {
        while (auto event = stream->tryNext())
            payloads.push_back(std::move(event->payload));
    }
    bool finished()
    {
        // Read before the last look: an event that comes with the end is kept, not taken to check
        // for the end and dropped.
        const bool ended = stream->isFinished();
        drain();
        return ended;
    }
    std::vector<LiveStreamStatus> statuses() const
    {
        std::vector<LiveStreamStatus> result;
        for (const auto& payload : payloads)
            if (const auto* status = std::get_if<LiveStreamStatus>(&payload))
                result.push_back(*status);
        return result;
    }
    template <typename T>
    int count() const
    {
        return int(std::ranges::count_if(payloads, [](const auto& payload) { return std::holds_alternative<T>(payload); }));
    }
};

// Ten 20 ms runs of silence at 48 kHz, then ten at 16 kHz, as a headset plugged in mid-call.
class RateChangingMicrophone final : public AttachedMicrophone {
public:
    ~RateChangingMicrophone() override { stop(); }
    std::expected<void, OrlentisError> start(SampleHandler onSample) override
    {
        m_thread = std::jthread([onSample = std::move(onSample)](std::stop_token stop) {
            for (int run = 0; run < 20 && !stop.stop_requested(); ++run) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const std::int64_t rate = run < 10 ? 48'000 : 16'000;
                const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now().time_since_epoch());
                onSample({rate, 1, AttachedSampleFormat::int16, QByteArray(rate / 50 * 2, '\0'), {now.count(), 1'000'000}});
            }
        });
        return {};
    }
    void stop() override
    {
        if (m_thread.joinable()) {
            m_thread.request_stop();
            m_thread.join();
        }
    }

private:
    std::jthread m_thread;
};

AttachedCameraReference referenceTo(const QString& captureDeviceID, bool audioEnabled,
                                    std::optional<AttachedCameraFormat> format = std::nullopt)
{
    AttachedCameraReference reference;
    reference.hostDeviceID = QStringLiteral("HOST");
    reference.hostDeviceName = QStringLiteral("Studio PC");
    reference.captureDeviceID = captureDeviceID;
    reference.cameraName = QStringLiteral("Desk Cam");
    reference.format = format;
    reference.audioEnabled = audioEnabled;
    return reference;
}

std::shared_ptr<SyntheticCaptureBackend> backendWith(std::shared_ptr<AttachedCaptureDevice> device,
                                                     std::shared_ptr<AttachedMicrophone> microphone = nullptr)
{
    return std::make_shared<SyntheticCaptureBackend>(std::vector<std::shared_ptr<AttachedCaptureDevice>>{std::move(device)},
                                                     std::move(microphone));
}

int videoFrames(const std::vector<LiveStreamEvent::Payload>& payloads)
{
    return int(std::ranges::count_if(payloads, [](const auto& p) { return std::holds_alternative<LiveVideoFrame>(p); }));
}

} // namespace

// The synthetic camera and microphone through a capture sink and a video sink: statuses, formats
// before frames, times from zero, decodable units with a key frame every second, 16-bit audio,
// one delivering thread, and the stop reason.
TEST(AttachedCameraSession, StreamsTheSyntheticCamera)
{
    auto device = std::make_shared<SyntheticCaptureDevice>();
    auto session = std::make_unique<AttachedCameraSession>(
        referenceTo(device->uniqueID(), true, AttachedCameraFormat{640, 480, 30}),
        backendWith(device, std::make_shared<SyntheticMicrophone>(48'000, 4)));
    auto captureSink = std::make_shared<RecordingCaptureSink>();
    auto videoSink = std::make_shared<CountingVideoSink>();
    session->setCaptureSink(captureSink);
    session->setVideoSink(videoSink);
    StreamReader reader{session->events(), {}};

    QCoro::waitFor(session->start());
    ASSERT_TRUE(waitUntil([&] {
        reader.drain();
        return videoSink->frames >= 45 && reader.count<LiveAudioFrame>() >= 20;
    }, 20'000));
    EXPECT_EQ(LiveApplicationAudioSession::shared()->captureCount(), 1) << "the microphone holds the audio session";
    QCoro::waitFor(session->stop());
    ASSERT_TRUE(waitUntil([&] { return reader.finished(); }));
    EXPECT_EQ(LiveApplicationAudioSession::shared()->captureCount(), 0);

    EXPECT_EQ(reader.statuses(), (std::vector<LiveStreamStatus>{LiveStreamStatus::connecting(), LiveStreamStatus::streaming()}));
    EXPECT_EQ(reader.count<LiveVideoFrame>(), 0) << "video frames go to the video sink only";
    EXPECT_EQ(reader.count<LiveVideoFormat>(), 1);
    EXPECT_EQ(reader.count<LiveAudioError>(), 0);
    EXPECT_EQ(captureSink->reasons(), std::vector<QString>{QStringLiteral("The attached camera stopped.")});
    EXPECT_FALSE(captureSink->overlapped());
    EXPECT_EQ(captureSink->threadCount(), 1u);

    const auto payloads = captureSink->payloads();
    EXPECT_EQ(videoFrames(payloads), videoSink->frames.load());
    std::optional<LiveVideoFormat> format;
    std::optional<LiveAudioFormat> audioFormat;
    orlentis::test::H264TestDecoder decoder;
    std::int64_t lastKeyTime = -1;
    int frames = 0;
    for (const auto& payload : payloads) {
        if (const auto* announced = std::get_if<LiveVideoFormat>(&payload)) {
            format = *announced;
        } else if (const auto* frame = std::get_if<LiveVideoFrame>(&payload)) {
            ASSERT_TRUE(format) << "format before frames";
            const std::int64_t time = frame->presentationTime.convertedTo(90'000).value;
            if (frames == 0) {
                EXPECT_EQ(time, 0);
                EXPECT_TRUE(frame->isKeyFrame);
            }
            if (frame->isKeyFrame)
                lastKeyTime = time;
            EXPECT_LE(time - lastKeyTime, 90'000) << "a key frame at least every second";
            EXPECT_TRUE(decoder.decode(*format, frame->accessUnit)) << "frame " << frames;
            ++frames;
        } else if (const auto* announced = std::get_if<LiveAudioFormat>(&payload)) {
            audioFormat = *announced;
        } else if (const auto* audio = std::get_if<LiveAudioFrame>(&payload)) {
            ASSERT_TRUE(audioFormat) << "audio format before audio frames";
            EXPECT_EQ(audio->format, *audioFormat);
            EXPECT_GE(audio->presentationTime.value, 0);
        }
    }
    EXPECT_EQ(decoder.finish(), frames);
    EXPECT_EQ(decoder.width(), 640);
    ASSERT_TRUE(audioFormat);
    EXPECT_EQ(audioFormat->bitsPerChannel, 16);
    EXPECT_EQ(audioFormat->channels, 2) << "four microphone channels become two";
    EXPECT_EQ(audioFormat->sampleRate, 48'000);

    // A stopped session never starts again.
    QCoro::waitFor(session->start());
    EXPECT_EQ(captureSink->payloads().size(), payloads.size());
}

TEST(AttachedCameraSession, FailsOnceWhenTheCameraIsUnplugged)
{
    auto device = std::make_shared<SyntheticCaptureDevice>();
    AttachedCameraSession session(referenceTo(device->uniqueID(), false), backendWith(device));
    StreamReader reader{session.events(), {}};
    QCoro::waitFor(session.start());
    QCoro::waitFor(session.start()); // captures once
    ASSERT_TRUE(waitUntil([&] {
        reader.drain();
        return reader.count<LiveVideoFrame>() >= 3;
    }, 20'000));
    device->unplug();
    ASSERT_TRUE(waitUntil([&] { return reader.finished(); }));
    EXPECT_EQ(reader.statuses(),
              (std::vector<LiveStreamStatus>{
                  LiveStreamStatus::connecting(), LiveStreamStatus::streaming(),
                  LiveStreamStatus::failed(QStringLiteral("The attached camera was disconnected. Reconnect it to this device."))}));
    EXPECT_EQ(reader.count<LiveAudioFormat>() + reader.count<LiveAudioError>(), 0) << "audio is off";
}

TEST(AttachedCameraSession, ReportsConfigurationFailures)
{
    const std::uint32_t fourcc = 0x34363248; // 'H264'
    struct Case {
        const char* name;
        std::vector<AttachedCaptureDeviceFormat> formats;
        std::optional<AttachedCameraFormat> saved;
        QString captureDeviceID;
        QString failure;
        // What tells playback whether a retry can help: the words do not.
        OrlentisError::Case cause;
    };
    const std::vector<Case> cases{
        {"unknown device", SyntheticCaptureDevice::defaultFormats(), std::nullopt, QStringLiteral("elsewhere"),
         QStringLiteral("Streaming connection failed: Desk Cam on Studio PC is disconnected or unavailable. Reconnect the camera to this device."),
         OrlentisError::Case::streamingConnectionFailed},
        {"saved rate not offered",
         {{AttachedPixelFormat::nv12, 0, 1920, 1080, {{30, 30}, {60, 60}}}}, AttachedCameraFormat{1920, 1080, 25},
         QStringLiteral("cam"),
         QStringLiteral("The saved video format is unavailable. Select a format in Edit Camera on this device."),
         OrlentisError::Case::invalidConfiguration},
        {"saved size not offered", SyntheticCaptureDevice::defaultFormats(), AttachedCameraFormat{1920, 1080, 30},
         QStringLiteral("cam"),
         QStringLiteral("The saved video format is unavailable. Select a format in Edit Camera on this device."),
         OrlentisError::Case::invalidConfiguration},
        {"pictures the encoder cannot take", {{AttachedPixelFormat::nv12, 0, 1, 1, {{1, 30}}}}, AttachedCameraFormat{1, 1, 30},
         QStringLiteral("cam"), QStringLiteral("Unsupported codec: The attached camera video encoder could not start (-22)."),
         OrlentisError::Case::streamingUnsupportedCodec},
        {"no layout to read", {{AttachedPixelFormat::other, fourcc, 1280, 720, {{1, 30}}}}, std::nullopt, QStringLiteral("cam"),
         QStringLiteral("Unsupported codec: The attached camera has no supported pixel format."),
         OrlentisError::Case::streamingUnsupportedCodec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<SyntheticCaptureDevice>(QStringLiteral("cam"), QStringLiteral("Cam"), c.formats);
        AttachedCameraSession session(referenceTo(c.captureDeviceID, false, c.saved), backendWith(device));
        StreamReader reader{session.events(), {}};
        QCoro::waitFor(session.start());
        ASSERT_TRUE(waitUntil([&] { return reader.finished(); }));
        EXPECT_EQ(reader.statuses(),
                  (std::vector<LiveStreamStatus>{LiveStreamStatus::connecting(),
                                                 LiveStreamStatus{LiveStreamStatus::Kind::failed, c.failure, {}, c.cause}}));
        EXPECT_EQ(reader.payloads.size(), 2u);
    }
}

// Microphone problems arrive once as an audio error while video goes on. The BGRA-only camera
// also shows that a range from 1 to 30 accepts a saved 25 frames per second.
TEST(AttachedCameraSession, ReportsMicrophoneProblemsOnceAndKeepsVideo)
{
    auto busy = std::make_shared<SyntheticMicrophone>();
    ASSERT_TRUE(busy->start([](AttachedAudioSample) {}));
    struct Case {
        const char* name;
        std::shared_ptr<AttachedMicrophone> microphone;
        QString error;
    };
    const std::vector<Case> cases{
        {"no microphone", nullptr, QStringLiteral("Microphone capture could not start: No microphone is available.")},
        {"microphone in use", busy,
         QStringLiteral("Microphone capture could not start: The microphone is in use or unavailable.")},
        {"unreadable samples", std::make_shared<SyntheticMicrophone>(48'000, 0),
         QStringLiteral("Microphone audio could not be converted: The microphone format is unavailable.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<SyntheticCaptureDevice>(
            QStringLiteral("cam"), QStringLiteral("Cam"),
            std::vector<AttachedCaptureDeviceFormat>{{AttachedPixelFormat::bgra, 0, 320, 240, {{1, 30}}}});
        AttachedCameraSession session(referenceTo(QStringLiteral("cam"), true, AttachedCameraFormat{320, 240, 25}),
                                      backendWith(device, c.microphone));
        StreamReader reader{session.events(), {}};
        QCoro::waitFor(session.start());
        ASSERT_TRUE(waitUntil([&] {
            reader.drain();
            return reader.count<LiveVideoFrame>() >= 8 && reader.count<LiveAudioError>() >= 1;
        }, 20'000));
        QCoro::waitFor(session.stop());
        ASSERT_TRUE(waitUntil([&] { return reader.finished(); }));
        ASSERT_EQ(reader.count<LiveAudioError>(), 1);
        EXPECT_EQ(reader.count<LiveAudioFrame>(), 0);
        const auto error = std::ranges::find_if(reader.payloads, [](const auto& p) { return std::holds_alternative<LiveAudioError>(p); });
        EXPECT_EQ(std::get<LiveAudioError>(*error).message, c.error);
        EXPECT_EQ(reader.statuses().back(), LiveStreamStatus::streaming());
        const auto format = std::ranges::find_if(reader.payloads, [](const auto& p) { return std::holds_alternative<LiveVideoFormat>(p); });
        ASSERT_NE(format, reader.payloads.end());
        EXPECT_EQ(std::get<LiveVideoFormat>(*format).dimensions, (LiveVideoDimensions{320, 240}));
    }
    busy->stop();
}

// A new microphone rate is announced as a new audio format before the first frame at that rate.
TEST(AttachedCameraSession, AnnouncesAChangedMicrophoneFormat)
{
    auto device = std::make_shared<SyntheticCaptureDevice>();
    AttachedCameraSession session(referenceTo(device->uniqueID(), true, AttachedCameraFormat{640, 480, 30}),
                                  backendWith(device, std::make_shared<RateChangingMicrophone>()));
    StreamReader reader{session.events(), {}};
    QCoro::waitFor(session.start());
    ASSERT_TRUE(waitUntil([&] {
        reader.drain();
        return std::ranges::any_of(reader.payloads, [](const auto& p) {
            const auto* frame = std::get_if<LiveAudioFrame>(&p);
            return frame && frame->format.sampleRate == 16'000;
        });
    }, 20'000));
    QCoro::waitFor(session.stop());

    std::vector<std::int64_t> announcedRates;
    std::optional<LiveAudioFormat> current;
    for (const auto& payload : reader.payloads) {
        if (const auto* format = std::get_if<LiveAudioFormat>(&payload)) {
            announcedRates.push_back(format->sampleRate);
            current = *format;
        } else if (const auto* frame = std::get_if<LiveAudioFrame>(&payload)) {
            ASSERT_TRUE(current);
            EXPECT_EQ(frame->format, *current);
            EXPECT_EQ(frame->presentationTime.timescale, frame->format.sampleRate);
        }
    }
    EXPECT_EQ(announcedRates, (std::vector<std::int64_t>{48'000, 16'000}));
}

// Without a saved format, a camera that offers no usual rate (an NTSC capture device: 29.97 only,
// or one slower than a frame a second) still captures, in what it offers.
TEST(AttachedCameraSession, CapturesACameraWithoutAUsualFrameRate)
{
    for (const AttachedFrameRateRange range : {AttachedFrameRateRange{29.97, 29.97}, AttachedFrameRateRange{0.5, 0.5}}) {
        SCOPED_TRACE(range.maximum);
        auto device = std::make_shared<SyntheticCaptureDevice>(
            QStringLiteral("cam"), QStringLiteral("Cam"),
            std::vector<AttachedCaptureDeviceFormat>{{AttachedPixelFormat::nv12, 0, 320, 240, {range}}});
        AttachedCameraSession session(referenceTo(QStringLiteral("cam"), false), backendWith(device));
        StreamReader reader{session.events(), {}};
        QCoro::waitFor(session.start());
        ASSERT_TRUE(waitUntil([&] {
            reader.drain();
            return reader.count<LiveVideoFrame>() >= 1 || reader.stream->isFinished();
        }, 20'000));
        QCoro::waitFor(session.stop());
        ASSERT_TRUE(waitUntil([&] { return reader.finished(); }));
        EXPECT_EQ(reader.statuses(), (std::vector<LiveStreamStatus>{LiveStreamStatus::connecting(), LiveStreamStatus::streaming()}));
        EXPECT_GE(reader.count<LiveVideoFrame>(), 1);
    }
}

// Stopping before the first picture ends the stream without a failure, and nothing starts after.
TEST(AttachedCameraSession, CancelBeforeStartCapturesNothing)
{
    auto device = std::make_shared<SyntheticCaptureDevice>();
    AttachedCameraSession session(referenceTo(device->uniqueID(), false), backendWith(device));
    auto captureSink = std::make_shared<RecordingCaptureSink>();
    session.setCaptureSink(captureSink);
    session.cancelImmediately(QStringLiteral("The window closed."));
    EXPECT_EQ(captureSink->reasons(), std::vector<QString>{QStringLiteral("The window closed.")});
    QCoro::waitFor(session.start());
    StreamReader reader{session.events(), {}};
    ASSERT_TRUE(waitUntil([&] { return reader.finished(); }));
    EXPECT_TRUE(reader.payloads.empty());
    EXPECT_EQ(device->deliveredFrames(), 0);
}

TEST(AttachedCameraSessionFactory, ChecksTheHost)
{
    auto other = AttachedCameraSessionFactory::makeSession(referenceTo(QStringLiteral("cam"), false), QStringLiteral("OTHER"));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().errorDescription(),
              QStringLiteral("Desk Cam on Studio PC is not available on this device. Open this camera on its host device."));
    auto missing = AttachedCameraSessionFactory::makeSession(referenceTo(QStringLiteral("cam"), false), QString());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().errorDescription().contains(QStringLiteral("no host or camera identifier")));
    auto session = AttachedCameraSessionFactory::makeSession(referenceTo(QStringLiteral("cam"), false), QStringLiteral("HOST"));
    ASSERT_TRUE(session);
    EXPECT_TRUE(*session);
}
