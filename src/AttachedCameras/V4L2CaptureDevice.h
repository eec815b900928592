#pragma once

#include "AttachedCameras/AttachedCaptureDevice.h"
#include "AttachedCameras/V4L2FormatEnumeration.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace orlentis {

// A V4L2 video capture node, identified by its stable /dev/v4l/by-id link (by-path, or the node
// itself, for devices without one). Captures with memory-mapped buffers on its own thread.
class V4L2CaptureDevice final : public AttachedCaptureDevice {
public:
    // Opens `path` once to read its name and formats; nothing when it is not a capture node.
    static std::shared_ptr<V4L2CaptureDevice> probe(const QString& path);
    // The enumeration of an open node, for diagnostics and probe().
    static std::optional<V4L2FormatEnumeration> enumerate(int fd);

    ~V4L2CaptureDevice() override;

    QString uniqueID() const override { return m_path; }
    QString localizedName() const override { return m_name; }
    bool isConnected() const override;
    std::vector<AttachedCaptureDeviceFormat> formats() const override { return m_formats; }

    std::expected<void, OrlentisError> startCapture(const AttachedCaptureDeviceFormat& format, int frameRate,
                                                    SampleHandler onSample, EndHandler onEnd) override;
    void stopCapture() override;

private:
    V4L2CaptureDevice(QString path, QString name, std::vector<AttachedCaptureDeviceFormat> formats);
    void run(SampleHandler onSample, EndHandler onEnd);
    void releaseBuffers();

    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    const QString m_path;
    const QString m_name;
    const std::vector<AttachedCaptureDeviceFormat> m_formats;

    std::mutex m_mutex; // start and stop
    int m_fd = -1;
    int m_wakeFd = -1;
    std::vector<Buffer> m_buffers;
    AttachedCaptureDeviceFormat m_format;
    std::int64_t m_bytesPerLine = 0;
    std::thread m_thread;
};

} // namespace orlentis
