#include "CameraProtect/UniFiProtectStreamDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// rtsps-stream answers: every channel read must carry a plain rtsp(s) address.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto channels = orlentis::UniFiProtectStreamDocument::streamChannels(QByteArrayView(data, qsizetype(size)));
    if (!channels)
        return 0;
    if (channels->size() > 4)
        std::abort();
    for (const auto& channel : *channels) {
        if (!channel.streamURL || !orlentis::UniFiProtectStreamDocument::validatedStreamURL(*channel.streamURL))
            std::abort();
        (void)orlentis::UniFiProtectStreamDocument::playbackURL(*channel.streamURL, true);
    }
    return 0;
}
