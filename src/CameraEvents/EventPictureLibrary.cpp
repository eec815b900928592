#include "CameraEvents/EventPictureLibrary.h"

#include "CameraCapture/PhotoCaptureLibrary.h"

namespace orlentis {

EventPictureLibrary EventPictureLibrary::standard()
{
    // The playback captures' export: one access check, the same copy into Pictures, and the same
    // list of captures waiting there, so a refused event capture shows up for retry with the others.
    return {
        [] { return PhotoCaptureLibrary::shared().authorize(); },
        [](CaptureAsset asset) { return PhotoCaptureLibrary::importPictureAsset(std::move(asset)); },
        [] { return PhotoCaptureLibrary::shared().reload(); },
    };
}

} // namespace orlentis
