#include "AttachedCameras/SyntheticCaptureDevice.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <chrono>

namespace orlentis {

namespace {

std::int64_t captureClockMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Luma and chroma of the pattern at one pixel: diagonal bars that move with `index`, and a block of
// noise in the lower right quarter so that the encoder has real detail to spend bits on.
struct Painter {
    std::int64_t width;
    std::int64_t height;
    std::int64_t index;
    std::uint32_t seed;

    std::uint8_t luma(std::int64_t x, std::int64_t y)
    {
        if (x >= width / 2 && y >= height / 2) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            return std::uint8_t(16 + seed % 220);
        }
        return std::uint8_t(16 + ((x + y + index * 8) / 16 % 2) * 180 + (x * 40 / std::max<std::int64_t>(width, 1)));
    }
    std::uint8_t cb(std::int64_t x, std::int64_t) const { return std::uint8_t(64 + (x * 128 / std::max<std::int64_t>(width, 1))); }
    std::uint8_t cr(std::int64_t, std::int64_t y) const
    {
        return std::uint8_t(64 + ((y + index * 4) % std::max<std::int64_t>(height, 1)) * 128 / std::max<std::int64_t>(height, 1));
    }
};

} // namespace

std::vector<AttachedCaptureDeviceFormat> SyntheticCaptureDevice::defaultFormats()
{
    const std::vector<AttachedFrameRateRange> rates{{1, 30}};
    const std::uint32_t nv12 = 0x3231564e; // 'NV12'
    const std::uint32_t yuyv = 0x56595559; // 'YUYV'
    return {
        {AttachedPixelFormat::nv12, nv12, 1280, 720, rates},
        {AttachedPixelFormat::yuyv, yuyv, 1280, 720, rates},
        {AttachedPixelFormat::nv12, nv12, 640, 480, rates},
        {AttachedPixelFormat::yuyv, yuyv, 640, 480, rates},
    };
}

AttachedVideoSample SyntheticCaptureDevice::renderPattern(AttachedPixelFormat pixelFormat, std::int64_t width,
                                                          std::int64_t height, std::int64_t index)
{
    AttachedVideoSample sample;
    sample.pixelFormat = pixelFormat;
    sample.width = width;
    sample.height = height;
    Painter painter{width, height, index, std::uint32_t(2463534242u + index)};
    switch (pixelFormat) {
    case AttachedPixelFormat::nv12:
    case AttachedPixelFormat::yuv420p: {
        sample.bytesPerLine = width;
        const std::int64_t chromaWidth = (width + 1) / 2;
        const std::int64_t chromaHeight = (height + 1) / 2;
        sample.data.resize(width * height + 2 * chromaWidth * chromaHeight);
        auto* out = reinterpret_cast<std::uint8_t*>(sample.data.data());
        for (std::int64_t y = 0; y < height; ++y)
            for (std::int64_t x = 0; x < width; ++x)
                *out++ = painter.luma(x, y);
        if (pixelFormat == AttachedPixelFormat::nv12) {
            for (std::int64_t y = 0; y < chromaHeight; ++y)
                for (std::int64_t x = 0; x < chromaWidth; ++x) {
                    *out++ = painter.cb(2 * x, 2 * y);
                    *out++ = painter.cr(2 * x, 2 * y);
                }
        } else {
            for (std::int64_t y = 0; y < chromaHeight; ++y)
                for (std::int64_t x = 0; x < chromaWidth; ++x)
                    *out++ = painter.cb(2 * x, 2 * y);
            for (std::int64_t y = 0; y < chromaHeight; ++y)
                for (std::int64_t x = 0; x < chromaWidth; ++x)
                    *out++ = painter.cr(2 * x, 2 * y);
        }
        break;
    }
    case AttachedPixelFormat::yuyv: {
        sample.bytesPerLine = ((width + 1) / 2) * 4;
        sample.data.resize(sample.bytesPerLine * height);
        for (std::int64_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint8_t*>(sample.data.data()) + y * sample.bytesPerLine;
            for (std::int64_t x = 0; x < width; x += 2) {
                row[x * 2] = painter.luma(x, y);
                row[x * 2 + 1] = painter.cb(x, y);
                row[x * 2 + 2] = painter.luma(x + 1, y);
                row[x * 2 + 3] = painter.cr(x, y);
            }
        }
        break;
    }
    case AttachedPixelFormat::bgra:
    case AttachedPixelFormat::mjpeg:
    case AttachedPixelFormat::other: {
        QImage image(int(width), int(height), QImage::Format_ARGB32); // B, G, R, A bytes on little-endian
        for (std::int64_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            for (std::int64_t x = 0; x < width; ++x) {
                const int l = painter.luma(x, y);
                row[x] = qRgb(l, (l + painter.cb(x, y)) / 2, (l + painter.cr(x, y)) / 2);
            }
        }
        if (pixelFormat == AttachedPixelFormat::mjpeg) {
            QBuffer buffer(&sample.data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", 85);
        } else {
            sample.bytesPerLine = image.bytesPerLine();
            sample.data = QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        }
        break;
    }
    }
    return sample;
}

SyntheticCaptureDevice::SyntheticCaptureDevice(QString id, QString name, std::vector<AttachedCaptureDeviceFormat> formats)
    : m_id(std::move(id)), m_name(std::move(name)), m_formats(std::move(formats))
{
}

SyntheticCaptureDevice::~SyntheticCaptureDevice()
{
    stopCapture();
}

std::expected<void, OrlentisError> SyntheticCaptureDevice::startCapture(const AttachedCaptureDeviceFormat& format,
                                                                        int frameRate, SampleHandler onSample,
                                                                        EndHandler onEnd)
{
    std::lock_guard control(m_controlMutex);
    if (!m_connected)
        return std::unexpected(OrlentisError::failed(QStringLiteral("The attached camera was disconnected.")));
    if (m_thread.joinable())
        return std::unexpected(OrlentisError::failed(QStringLiteral("The attached camera is in use or unavailable.")));
    m_stopping = false;
    m_delivered = 0;
    const int rate = std::max(frameRate, 1);
    m_thread = std::thread([this, format, rate, onSample = std::move(onSample), onEnd = std::move(onEnd)] {
        const auto period = std::chrono::microseconds(1'000'000 / rate);
        auto due = std::chrono::steady_clock::now();
        for (std::int64_t index = 0;; ++index) {
            {
                std::unique_lock lock(m_mutex);
                if (m_wake.wait_until(lock, due, [this] { return m_stopping || !m_connected; })) {
                    if (!m_stopping)
                        onEnd({AttachedCaptureEnd::Kind::disconnected, {}});
                    return;
                }
            }
            AttachedVideoSample sample = renderPattern(format.pixelFormat, format.width, format.height, index);
            sample.presentationTime = {captureClockMicros(), 1'000'000};
            sample.duration = {1, rate};
            onSample(std::move(sample));
            ++m_delivered;
            due += period;
        }
    });
    return {};
}

void SyntheticCaptureDevice::stopCapture()
{
    std::lock_guard control(m_controlMutex);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SyntheticCaptureDevice::unplug()
{
    {
        std::lock_guard lock(m_mutex);
        m_connected = false;
    }
    m_wake.notify_all();
}

} // namespace orlentis
