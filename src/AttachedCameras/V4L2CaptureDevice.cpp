#include "AttachedCameras/V4L2CaptureDevice.h"

#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace orlentis {

namespace {

constexpr unsigned kBufferCount = 4;

int xioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

OrlentisError platformError(const QString& what)
{
    if (errno == EBUSY)
        return OrlentisError::failed(QStringLiteral("The attached camera could not start. It may be in use by another app."));
    return OrlentisError::failed(what + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno))
                                 + QStringLiteral(")."));
}

// Frame intervals of one size; a driver without the ioctl is asked nothing more.
std::vector<V4L2FormatEnumeration::Interval> enumerateIntervals(int fd, std::uint32_t fourcc, std::uint32_t width,
                                                                std::uint32_t height)
{
    std::vector<V4L2FormatEnumeration::Interval> intervals;
    v4l2_frmivalenum interval{};
    interval.pixel_format = fourcc;
    interval.width = width;
    interval.height = height;
    for (interval.index = 0; interval.index < 64 && xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0;
         ++interval.index) {
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            intervals.push_back(V4L2FormatEnumeration::Interval::discrete(interval.discrete.numerator,
                                                                          interval.discrete.denominator));
        } else {
            intervals.push_back({interval.stepwise.min.numerator, interval.stepwise.min.denominator,
                                 interval.stepwise.max.numerator, interval.stepwise.max.denominator});
            break;
        }
    }
    return intervals;
}

} // namespace

std::optional<V4L2FormatEnumeration> V4L2CaptureDevice::enumerate(int fd)
{
    V4L2FormatEnumeration enumeration;
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (description.index = 0; description.index < 64 && xioctl(fd, VIDIOC_ENUM_FMT, &description) == 0;
         ++description.index) {
        v4l2_frmsizeenum size{};
        size.pixel_format = description.pixelformat;
        for (size.index = 0; size.index < 256 && xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                enumeration.entries.push_back({description.pixelformat, size.discrete.width, size.discrete.height,
                                               enumerateIntervals(fd, description.pixelformat, size.discrete.width,
                                                                  size.discrete.height)});
                continue;
            }
            // Stepwise sizes (rare for cameras): offer the largest only.
            const auto& steps = size.stepwise;
            enumeration.entries.push_back({description.pixelformat, steps.max_width, steps.max_height,
                                           enumerateIntervals(fd, description.pixelformat, steps.max_width,
                                                              steps.max_height)});
            break;
        }
    }
    return enumeration;
}

std::shared_ptr<V4L2CaptureDevice> V4L2CaptureDevice::probe(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    v4l2_capability capability{};
    std::shared_ptr<V4L2CaptureDevice> device;
    if (xioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // A UVC camera has a second node for metadata; only the capture node qualifies.
        const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                                    : capability.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
            const auto card = reinterpret_cast<const char*>(capability.card);
            const QString name = QString::fromUtf8(card, qsizetype(strnlen(card, sizeof capability.card))).trimmed();
            if (auto enumeration = enumerate(fd))
                device.reset(new V4L2CaptureDevice(path, name, enumeration->captureFormats()));
        }
    }
    ::close(fd);
    return device;
}

V4L2CaptureDevice::V4L2CaptureDevice(QString path, QString name, std::vector<AttachedCaptureDeviceFormat> formats)
    : m_path(std::move(path)), m_name(std::move(name)), m_formats(std::move(formats))
{
}

V4L2CaptureDevice::~V4L2CaptureDevice()
{
    stopCapture();
}

bool V4L2CaptureDevice::isConnected() const
{
    return QFileInfo::exists(m_path);
}

std::expected<void, OrlentisError> V4L2CaptureDevice::startCapture(const AttachedCaptureDeviceFormat& format,
                                                                   int frameRate, SampleHandler onSample,
                                                                   EndHandler onEnd)
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        return std::unexpected(OrlentisError::failed(QStringLiteral("The attached camera is in use or unavailable.")));
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return std::unexpected(platformError(QStringLiteral("The attached camera could not be opened")));
    auto fail = [this](OrlentisError error) {
        releaseBuffers();
        return std::unexpected(std::move(error));
    };

    v4l2_format wanted{};
    wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    wanted.fmt.pix.width = std::uint32_t(format.width);
    wanted.fmt.pix.height = std::uint32_t(format.height);
    wanted.fmt.pix.pixelformat = format.fourcc;
    wanted.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(m_fd, VIDIOC_S_FMT, &wanted) != 0)
        return fail(platformError(QStringLiteral("The attached camera refused its format")));
    // Drivers adjust what they cannot do; a different size or layout would be misread.
    if (wanted.fmt.pix.pixelformat != format.fourcc || wanted.fmt.pix.width != format.width
        || wanted.fmt.pix.height != format.height)
        return fail(OrlentisError::invalidConfiguration(
            QStringLiteral("The saved video format is unavailable. Select a format in Edit Camera on this device.")));
    m_format = format;
    m_bytesPerLine = wanted.fmt.pix.bytesperline;

    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parameters.parm.capture.timeperframe = {1, std::uint32_t(std::max(frameRate, 1))};
    (void)xioctl(m_fd, VIDIOC_S_PARM, &parameters); // drivers without frame-rate control keep their own

    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(m_fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
        return fail(platformError(QStringLiteral("The attached camera gave no capture buffers")));
    for (std::uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (xioctl(m_fd, VIDIOC_QUERYBUF, &buffer) != 0)
            return fail(platformError(QStringLiteral("The attached camera gave no capture buffers")));
        void* start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
        if (start == MAP_FAILED)
            return fail(platformError(QStringLiteral("The attached camera buffers could not be mapped")));
        m_buffers.push_back({start, buffer.length});
        if (xioctl(m_fd, VIDIOC_QBUF, &buffer) != 0)
            return fail(platformError(QStringLiteral("The attached camera could not start")));
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(m_fd, VIDIOC_STREAMON, &type) != 0)
        return fail(platformError(QStringLiteral("The attached camera could not start")));
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return fail(platformError(QStringLiteral("The attached camera could not start")));
    m_thread = std::thread([this, onSample = std::move(onSample), onEnd = std::move(onEnd)]() mutable {
        run(std::move(onSample), std::move(onEnd));
    });
    return {};
}

void V4L2CaptureDevice::run(SampleHandler onSample, EndHandler onEnd)
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            onEnd({AttachedCaptureEnd::Kind::runtimeError, {}});
            return;
        }
        if (fds[1].revents)
            return; // stopCapture()
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            // A camera that was unplugged reports an error on its node, and the node goes away.
            onEnd({isConnected() ? AttachedCaptureEnd::Kind::runtimeError : AttachedCaptureEnd::Kind::disconnected, {}});
            return;
        }
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (xioctl(m_fd, VIDIOC_DQBUF, &buffer) != 0) {
            if (errno == EAGAIN)
                continue;
            onEnd({errno == ENODEV || !isConnected() ? AttachedCaptureEnd::Kind::disconnected
                                                     : AttachedCaptureEnd::Kind::runtimeError,
                   {}});
            return;
        }
        if (buffer.index < m_buffers.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)
            && buffer.bytesused <= m_buffers[buffer.index].length) {
            AttachedVideoSample sample;
            sample.pixelFormat = m_format.pixelFormat;
            sample.width = m_format.width;
            sample.height = m_format.height;
            sample.bytesPerLine = m_bytesPerLine;
            sample.data = QByteArray(static_cast<const char*>(m_buffers[buffer.index].start), buffer.bytesused);
            std::int64_t micros;
            if ((buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC)
                micros = std::int64_t(buffer.timestamp.tv_sec) * 1'000'000 + buffer.timestamp.tv_usec;
            else
                micros = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
            sample.presentationTime = {micros, 1'000'000};
            onSample(std::move(sample));
        }
        if (xioctl(m_fd, VIDIOC_QBUF, &buffer) != 0) {
            onEnd({isConnected() ? AttachedCaptureEnd::Kind::runtimeError : AttachedCaptureEnd::Kind::disconnected, {}});
            return;
        }
    }
}

void V4L2CaptureDevice::stopCapture()
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        (void)::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_fd >= 0) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        (void)xioctl(m_fd, VIDIOC_STREAMOFF, &type);
    }
    releaseBuffers();
}

void V4L2CaptureDevice::releaseBuffers()
{
    for (const Buffer& buffer : m_buffers)
        ::munmap(buffer.start, buffer.length);
    m_buffers.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
}

} // namespace orlentis
