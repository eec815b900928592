#include "AttachedCameras/V4L2CaptureBackend.h"

#include "AttachedCameras/V4L2CaptureDevice.h"
#include "MultimediaModule/MultimediaModule.h"

#include <QDir>
#include <QFileInfo>

#include <set>

namespace orlentis {

// Devices are named by their by-id link (USB cameras), else their by-path link, else the node:
// /dev/videoN numbers change when cameras are plugged in another order.
std::vector<std::shared_ptr<AttachedCaptureDevice>> V4L2CaptureBackend::videoDevices()
{
    std::vector<std::shared_ptr<AttachedCaptureDevice>> devices;
    std::set<QString> seenNodes;
    auto consider = [&](const QString& path) {
        const QString node = QFileInfo(path).canonicalFilePath();
        if (node.isEmpty() || !seenNodes.insert(node).second)
            return;
        if (auto device = V4L2CaptureDevice::probe(path))
            devices.push_back(std::move(device));
    };
    for (const QString& folder : {QStringLiteral("/dev/v4l/by-id"), QStringLiteral("/dev/v4l/by-path")}) {
        const QDir directory(folder);
        for (const QString& name : directory.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            consider(directory.filePath(name));
    }
    const QDir dev(QStringLiteral("/dev"));
    for (const QString& name : dev.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files, QDir::Name))
        consider(dev.filePath(name));
    return devices;
}

std::shared_ptr<AttachedMicrophone> V4L2CaptureBackend::defaultMicrophone()
{
    const MultimediaModule* module = MultimediaModule::shared();
    return module ? module->defaultMicrophone() : nullptr;
}

} // namespace orlentis
