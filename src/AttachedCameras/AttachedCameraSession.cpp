#include "AttachedCameras/AttachedCameraSession.h"

#include "AttachedCameras/AttachedCameraDiscovery.h"
#include "LiveStreaming/LiveApplicationAudioSession.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

const QString kStoppedReason = QStringLiteral("The attached camera stopped.");

// Cheapest conversion first; MJPEG needs a decode per picture.
constexpr AttachedPixelFormat kPixelFormatPreference[] = {AttachedPixelFormat::nv12, AttachedPixelFormat::yuv420p,
                                                          AttachedPixelFormat::yuyv, AttachedPixelFormat::bgra,
                                                          AttachedPixelFormat::mjpeg};

// Runs `work` on `queue` and completes when it has run, resuming the awaiting coroutine on its
// own thread.
QFuture<void> runOn(nimbra::SerialQueue& queue, std::function<void()> work)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    queue.async([promise, work = std::move(work)] {
        work();
        promise->finish();
    });
    return done;
}

} // namespace

AttachedCameraSession::AttachedCameraSession(AttachedCameraReference reference,
                                             std::shared_ptr<AttachedCaptureBackend> backend)
    : m_reference(std::move(reference)),
      m_backend(backend ? std::move(backend) : AttachedCameraDiscovery::backend()),
      m_delivery(std::make_shared<LiveEventStream>(kEventCapacity))
{
}

AttachedCameraSession::~AttachedCameraSession()
{
    m_delivery.cancel();
    m_queue.sync([this] { tearDown(); });
}

QCoro::Task<> AttachedCameraSession::start()
{
    if (m_delivery.isCancelled())
        co_return;
    // Linux asks no permission for the microphone: the reference's switch decides.
    co_await runOn(m_queue, [this] { startCapture(); });
}

QCoro::Task<> AttachedCameraSession::stop()
{
    cancelImmediately(kStoppedReason);
    co_await runOn(m_queue, [this] { tearDown(); });
}

void AttachedCameraSession::cancelImmediately(const QString& reason)
{
    m_delivery.cancel();
    m_delivery.interruptCapture(reason);
    m_queue.async([this] { tearDown(); });
}

void AttachedCameraSession::startCapture()
{
    if (m_delivery.isCancelled() || m_started)
        return;
    m_started = true;
    m_delivery.deliver(LiveStreamStatus::connecting());

    auto choice = configureCapture();
    if (!choice) {
        fail(choice.error());
        return;
    }
    if (m_delivery.isCancelled()) {
        tearDown();
        return;
    }
    auto started = choice->device->startCapture(
        choice->format, choice->frameRate,
        [this](AttachedVideoSample sample) {
            if (m_pendingPictures.fetch_add(1) >= kMaximumPendingPictures) {
                --m_pendingPictures;
                return;
            }
            m_queue.async([this, sample = std::move(sample)]() mutable {
                --m_pendingPictures;
                handleVideoSample(std::move(sample));
            });
        },
        [this](AttachedCaptureEnd end) {
            const QString message =
                end.kind == AttachedCaptureEnd::Kind::disconnected
                    ? QStringLiteral("The attached camera was disconnected. Reconnect it to this device.")
                    : (end.message.isEmpty() ? QStringLiteral("The attached camera stopped unexpectedly.") : end.message);
            m_queue.async([this, message] { fail(message); });
        });
    if (!started) {
        fail(started.error());
        return;
    }
    m_device = choice->device; // only a running capture is stopped: the device may serve others
    if (m_reference.audioEnabled)
        attachMicrophone();
}

std::expected<AttachedCameraSession::CaptureChoice, OrlentisError> AttachedCameraSession::configureCapture()
{
    std::shared_ptr<AttachedCaptureDevice> device;
    for (const auto& candidate : m_backend->videoDevices()) {
        if (candidate && candidate->isConnected() && candidate->uniqueID() == m_reference.captureDeviceID) {
            device = candidate;
            break;
        }
    }
    if (!device) {
        return std::unexpected(OrlentisError::streamingConnectionFailed(
            m_reference.displayName() + QStringLiteral(" is disconnected or unavailable. Reconnect the camera to this device.")));
    }
    const std::vector<AttachedCaptureDeviceFormat> formats = device->formats();

    std::optional<AttachedCameraFormat> wanted = m_reference.format;
    if (!wanted)
        wanted = AttachedCameraDiscovery::preferredFormat(AttachedCameraDiscovery::supportedFormats(formats));
    if (!wanted) {
        // Nothing at a usual rate (29.97 only, say): the first layout we can read, at its fastest
        // rate. It is taken as it is: its rate need not be a whole number, and the driver picks
        // the interval nearest to the one asked for.
        for (const auto& format : formats) {
            if (format.pixelFormat != AttachedPixelFormat::other && !format.frameRateRanges.empty()) {
                const double fastest = std::ranges::max(format.frameRateRanges, {}, &AttachedFrameRateRange::maximum).maximum;
                if (!device->isConnected())
                    return std::unexpected(OrlentisError::failed(QStringLiteral("The attached camera was disconnected.")));
                return CaptureChoice{device, format, int(std::clamp(std::lround(fastest), 1L, 1000L))};
            }
        }
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(QStringLiteral("The attached camera has no supported pixel format.")));
    }

    // Every layout offering the size at the rate, in the device's order; then the best layout.
    std::vector<const AttachedCaptureDeviceFormat*> matching;
    for (const auto& format : formats) {
        const bool offersRate = std::ranges::any_of(format.frameRateRanges, [&](const AttachedFrameRateRange& range) {
            return range.contains(double(wanted->frameRate));
        });
        if (format.width == wanted->width && format.height == wanted->height && offersRate)
            matching.push_back(&format);
    }
    if (matching.empty()) {
        return std::unexpected(OrlentisError::invalidConfiguration(
            QStringLiteral("The saved video format is unavailable. Select a format in Edit Camera on this device.")));
    }
    if (!device->isConnected())
        return std::unexpected(OrlentisError::failed(QStringLiteral("The attached camera was disconnected.")));
    for (const AttachedPixelFormat preferred : kPixelFormatPreference) {
        const auto found = std::ranges::find_if(matching, [&](const auto* format) { return format->pixelFormat == preferred; });
        if (found != matching.end())
            return CaptureChoice{device, **found, int(wanted->frameRate)};
    }
    return std::unexpected(OrlentisError::streamingUnsupportedCodec(QStringLiteral("The attached camera has no supported pixel format.")));
}

void AttachedCameraSession::attachMicrophone()
{
    const QString prefix = QStringLiteral("Microphone capture could not start: ");
    m_microphone = m_backend->defaultMicrophone();
    if (!m_microphone) {
        m_delivery.deliver(LiveAudioError{prefix + QStringLiteral("No microphone is available.")});
        return;
    }
    if (auto began = LiveApplicationAudioSession::beginCapture(); !began) {
        m_microphone = nullptr;
        m_delivery.deliver(LiveAudioError{prefix + began.error().errorDescription()});
        return;
    }
    m_audioSessionActive = true;
    auto started = m_microphone->start([this](AttachedAudioSample sample) {
        if (m_pendingAudioRuns.fetch_add(1) >= kMaximumPendingAudioRuns) {
            --m_pendingAudioRuns;
            return;
        }
        m_queue.async([this, sample = std::move(sample)]() mutable {
            --m_pendingAudioRuns;
            handleAudioSample(std::move(sample));
        });
    });
    if (!started) {
        m_microphone = nullptr;
        LiveApplicationAudioSession::endCapture();
        m_audioSessionActive = false;
        m_delivery.deliver(LiveAudioError{prefix + started.error().errorDescription()});
    }
}

void AttachedCameraSession::handleVideoSample(AttachedVideoSample sample)
{
    if (m_delivery.isCancelled() || !sample.presentationTime.isValid())
        return;
    if (!m_origin)
        m_origin = sample.presentationTime;
    if (!m_encoder) {
        const int frameRate = m_reference.format ? int(m_reference.format->frameRate) : 30;
        auto encoder = AttachedVideoEncoder::make(sample.width, sample.height, frameRate,
                                                  [this](LiveStreamEvent::Payload payload) { m_delivery.deliver(std::move(payload)); });
        if (!encoder) {
            fail(encoder.error());
            return;
        }
        m_encoder = std::move(*encoder);
    }
    if (!m_hasVideo) {
        m_hasVideo = true;
        m_delivery.deliver(LiveStreamStatus::streaming());
    }
    const MediaTime time = sample.presentationTime.convertedTo(1'000'000);
    const MediaTime relative{time.value - m_origin->convertedTo(1'000'000).value, 1'000'000};
    // An encoder error ends the session: a camera whose pictures cannot be encoded shows nothing.
    if (auto encoded = m_encoder->encode(sample, relative); !encoded)
        fail(encoded.error());
}

void AttachedCameraSession::handleAudioSample(AttachedAudioSample sample)
{
    if (m_delivery.isCancelled() || !m_origin || m_reportedAudioError || !sample.presentationTime.isValid())
        return;
    const std::int64_t time = sample.presentationTime.convertedTo(1'000'000).value;
    const std::int64_t origin = m_origin->convertedTo(1'000'000).value;
    if (time < origin)
        return;
    const MediaTime relative = sample.sampleRate > 0 && sample.sampleRate <= 768'000
                                   ? MediaTime{time - origin, 1'000'000}.convertedTo(std::int32_t(sample.sampleRate))
                                   : MediaTime{time - origin, 1'000'000};
    auto frame = m_audioConverter.convert(sample, relative);
    if (!frame) {
        m_reportedAudioError = true;
        m_delivery.deliver(LiveAudioError{QStringLiteral("Microphone audio could not be converted: ")
                                          + frame.error().errorDescription()});
        return;
    }
    if (!m_lastAudioFormat || *m_lastAudioFormat != frame->format) {
        m_lastAudioFormat = frame->format;
        m_delivery.deliver(frame->format);
    }
    m_delivery.deliver(std::move(*frame));
}

void AttachedCameraSession::fail(const QString& message)
{
    finish(LiveStreamStatus::failed(message));
}

void AttachedCameraSession::fail(const OrlentisError& error)
{
    finish(LiveStreamStatus::failed(error));
}

// A failure reaches the consumer once; nothing is emitted after it.
void AttachedCameraSession::finish(const LiveStreamStatus& failure)
{
    if (m_delivery.isCancelled()) {
        tearDown();
        return;
    }
    m_delivery.deliver(failure);
    m_delivery.cancel();
    tearDown();
}

void AttachedCameraSession::tearDown()
{
    // Stopping joins the capture threads, which only post to this queue, so none is left behind.
    if (m_device)
        m_device->stopCapture();
    m_device = nullptr;
    if (m_microphone)
        m_microphone->stop();
    m_microphone = nullptr;
    if (m_encoder)
        m_encoder->invalidate();
    m_encoder.reset();
    if (m_audioSessionActive) {
        LiveApplicationAudioSession::endCapture();
        m_audioSessionActive = false;
    }
    m_delivery.cancel();
}

} // namespace orlentis
