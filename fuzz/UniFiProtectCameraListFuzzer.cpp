#include "CameraProtect/UniFiProtectCameraConfig.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The integration camera list and single-camera answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (document.isArray()) {
        const auto cameras = orlentis::UniFiProtectCameraConfig::listFromJson(document.array());
        if (!cameras)
            std::abort();
        for (const auto& camera : *cameras) {
            if (orlentis::UniFiProtectCameraConfig::fromJson(camera.toJson()) != camera)
                std::abort();
            (void)camera.displayName();
            (void)camera.appearsToBePTZ();
        }
    } else if (document.isObject()) {
        (void)orlentis::UniFiProtectCameraConfig::fromJson(document.object());
    }
    return 0;
}
