#include "CameraVideo/HardwareVideoDevice.h"

#include "NimbraCore/NimbraLogger.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace orlentis {

namespace {

AVBufferRef* device()
{
    static AVBufferRef* const opened = [] {
        AVBufferRef* reference = nullptr;
        const int result = av_hwdevice_ctx_create(&reference, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
        nimbra::NimbraLogger(QStringLiteral("VideoDisplay"))
            .info(QStringLiteral("Hardware video device vaapi=") + (result == 0 ? QStringLiteral("true") : QStringLiteral("false")));
        return result == 0 ? reference : nullptr;
    }();
    return opened;
}

} // namespace

AVBufferRef* HardwareVideoDevice::newReference()
{
    AVBufferRef* opened = device();
    return opened ? av_buffer_ref(opened) : nullptr;
}

bool HardwareVideoDevice::isAvailable()
{
    return device() != nullptr;
}

} // namespace orlentis
