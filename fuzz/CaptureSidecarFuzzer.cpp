#include "CameraCapture/CaptureAsset.h"
#include "NimbraCore/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Capture sidecars are files anyone with the user's rights may have put there: a sidecar that
// decodes names a local, absolute media file and reads back the same after writing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto object = nimbra::json::parseObject(QByteArrayView(data, qsizetype(size)));
    if (!object)
        return 0;
    const auto asset = orlentis::CaptureAsset::fromJson(*object);
    if (!asset)
        return 0;
    if (!asset->url.isLocalFile() || !asset->url.toLocalFile().startsWith(u'/'))
        std::abort();
    const auto again = orlentis::CaptureAsset::fromJson(asset->toJson());
    if (!again || again->id != asset->id || again->kind != asset->kind || again->cameraName != asset->cameraName
        || again->url != asset->url)
        std::abort();
    return 0;
}
