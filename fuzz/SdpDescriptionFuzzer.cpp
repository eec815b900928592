// fuzz-link: LiveStreaming
#include "LiveStreaming/SdpControlURL.h"
#include "LiveStreaming/SdpDescription.h"

#include <cstddef>
#include <cstdint>

using namespace orlentis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto description = SdpDescription::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!description)
        return 0;
    for (const auto& media : description->media) {
        (void)media.videoCodec();
        (void)media.audioCodec();
        (void)media.h264ParameterSets();
        (void)media.h265ParameterSets();
        (void)SdpControlURL::resolveResource(media.control, description->sessionControl,
                                             QStringLiteral("rtsp://camera.local:554/stream"));
    }
    return 0;
}
