#pragma once

#include "AttachedCameras/AttachedCaptureDevice.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orlentis {

// A camera that paints a moving test pattern in real time, for tests and for machines without a
// camera. It offers the formats it is given and captures in any of the layouts it knows.
class SyntheticCaptureDevice final : public AttachedCaptureDevice {
public:
    static constexpr auto kDefaultID = "synthetic:test-pattern";

    // 1280 × 720 and 640 × 480 in NV12 and YUYV, each from 1 to 30 frames per second.
    static std::vector<AttachedCaptureDeviceFormat> defaultFormats();
    // One picture of the pattern; `index` moves it. MJPEG pictures are encoded with Qt's JPEG writer.
    static AttachedVideoSample renderPattern(AttachedPixelFormat pixelFormat, std::int64_t width, std::int64_t height,
                                             std::int64_t index);

    SyntheticCaptureDevice(QString id = QString::fromLatin1(kDefaultID),
                           QString name = QStringLiteral("Orlentis Test Pattern"),
                           std::vector<AttachedCaptureDeviceFormat> formats = defaultFormats());
    ~SyntheticCaptureDevice() override;

    QString uniqueID() const override { return m_id; }
    QString localizedName() const override { return m_name; }
    bool isConnected() const override { return m_connected.load(); }
    std::vector<AttachedCaptureDeviceFormat> formats() const override { return m_formats; }

    std::expected<void, OrlentisError> startCapture(const AttachedCaptureDeviceFormat& format, int frameRate,
                                                    SampleHandler onSample, EndHandler onEnd) override;
    void stopCapture() override;

    // As if the cable were pulled: the device leaves the list and a running capture ends.
    void unplug();
    // Pictures delivered by the running or last capture.
    std::int64_t deliveredFrames() const { return m_delivered.load(); }

private:
    const QString m_id;
    const QString m_name;
    const std::vector<AttachedCaptureDeviceFormat> m_formats;
    std::atomic<bool> m_connected{true};
    std::atomic<std::int64_t> m_delivered{0};

    std::mutex m_controlMutex; // start and stop
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace orlentis
