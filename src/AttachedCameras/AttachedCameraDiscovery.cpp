#include "AttachedCameras/AttachedCameraDiscovery.h"

#include "AttachedCameras/V4L2CaptureBackend.h"
#include "CameraSupport/TypedName.h"
#include "Models/LocalizedStandardComparison.h"
#include "NimbraCore/ProcessWide.h"


#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <tuple>

namespace orlentis {

namespace {

struct InstalledBackend {
    std::mutex lock;
    std::shared_ptr<AttachedCaptureBackend> backend;
};

// Released when forgotten: the backend a caller installed serves no one after.
std::shared_ptr<InstalledBackend> installedBackend()
{
    static nimbra::ProcessWide<InstalledBackend> installed([] { return std::make_shared<InstalledBackend>(); },
                                                           nimbra::ProcessWide<InstalledBackend>::Forgotten::releaseOld);
    return installed.get();
}

} // namespace

std::shared_ptr<AttachedCaptureBackend> AttachedCameraDiscovery::backend()
{
    const auto installed = installedBackend();
    std::lock_guard lock(installed->lock);
    if (!installed->backend)
        installed->backend = std::make_shared<V4L2CaptureBackend>();
    return installed->backend;
}

void AttachedCameraDiscovery::setBackend(std::shared_ptr<AttachedCaptureBackend> backend)
{
    const auto installed = installedBackend();
    std::lock_guard lock(installed->lock);
    installed->backend = std::move(backend);
}

bool AttachedCameraDiscovery::isVideoAccessAuthorized()
{
    // Only the real devices have nodes to open; synthetic and test devices are always ours.
    if (!std::dynamic_pointer_cast<V4L2CaptureBackend>(backend()))
        return true;
    const QDir dev(QStringLiteral("/dev"));
    const QStringList nodes = dev.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    if (nodes.isEmpty())
        return true;
    for (const QString& node : nodes) {
        const int fd = ::open(QFile::encodeName(dev.filePath(node)).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EACCES && errno != EPERM)
            return true; // busy or gone: not a question of permission
    }
    return false;
}

QCoro::Task<bool> AttachedCameraDiscovery::requestVideoAccess()
{
    co_return isVideoAccessAuthorized();
}

std::vector<std::shared_ptr<AttachedCaptureDevice>> AttachedCameraDiscovery::connectedVideoDevices()
{
    auto devices = backend()->videoDevices();
    std::erase_if(devices, [](const auto& device) { return !device || !device->isConnected(); });
    return devices;
}

std::shared_ptr<AttachedMicrophone> AttachedCameraDiscovery::defaultMicrophone()
{
    return backend()->defaultMicrophone();
}

std::vector<AttachedCameraFormat> AttachedCameraDiscovery::supportedFormats(
    const std::vector<AttachedCaptureDeviceFormat>& formats)
{
    // Ordered wider, taller, faster first; the set also collapses pixel layouts of one size.
    auto order = [](const AttachedCameraFormat& a, const AttachedCameraFormat& b) {
        return std::tie(b.width, b.height, b.frameRate) < std::tie(a.width, a.height, a.frameRate);
    };
    std::set<AttachedCameraFormat, decltype(order)> offered(order);
    for (const AttachedCaptureDeviceFormat& format : formats) {
        // A layout we cannot read (an H.264 stream, Bayer, ...) would offer sizes and rates the
        // session can never capture.
        if (format.width <= 0 || format.height <= 0 || format.pixelFormat == AttachedPixelFormat::other)
            continue;
        for (const int rate : kCandidateFrameRates) {
            const bool included = std::ranges::any_of(format.frameRateRanges, [rate](const AttachedFrameRateRange& range) {
                return range.contains(rate);
            });
            if (included)
                offered.insert(AttachedCameraFormat{format.width, format.height, rate});
        }
    }
    return {offered.begin(), offered.end()};
}

std::optional<AttachedCameraFormat> AttachedCameraDiscovery::preferredFormat(const std::vector<AttachedCameraFormat>& formats)
{
    if (formats.empty())
        return std::nullopt;
    const AttachedCameraFormat preferred{1920, 1080, 30};
    if (std::ranges::find(formats, preferred) != formats.end())
        return preferred;
    const auto fitting = std::ranges::find_if(formats, [](const AttachedCameraFormat& format) {
        return format.width <= 1920 && format.height <= 1080 && format.frameRate <= 30;
    });
    return fitting != formats.end() ? *fitting : formats.front();
}

std::vector<AttachedCameraDevice> AttachedCameraDiscovery::cameras()
{
    std::vector<AttachedCameraDevice> cameras;
    for (const auto& device : connectedVideoDevices()) {
        // A driver's card name is read from the device: breaks become spaces, control characters go,
        // and a name left empty gives way to the device's own identifier.
        QString name = TypedName::fromNetwork({device->localizedName(), device->uniqueID()});
        if (name.isEmpty())
            name = QStringLiteral("Camera");
        cameras.push_back({device->uniqueID(), name, supportedFormats(device->formats())});
    }
    std::ranges::stable_sort(cameras, [](const AttachedCameraDevice& a, const AttachedCameraDevice& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return cameras;
}

std::expected<void, OrlentisError> AttachedCameraDiscovery::validateHost(const AttachedCameraReference& reference,
                                                                        const QString& hostDeviceID)
{
    if (!reference.isValid() || hostDeviceID.isEmpty()) {
        return std::unexpected(OrlentisError::invalidConfiguration(
            QStringLiteral("The attached camera has no host or camera identifier. Select the camera again on its host device.")));
    }
    if (reference.hostDeviceID == hostDeviceID)
        return {};
    return std::unexpected(OrlentisError::invalidConfiguration(
        reference.displayName() + QStringLiteral(" is not available on this device. Open this camera on its host device.")));
}

} // namespace orlentis
