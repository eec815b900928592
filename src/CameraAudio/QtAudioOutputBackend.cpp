#include "CameraAudio/QtAudioOutputBackend.h"

#include "MultimediaModule/MultimediaModule.h"

namespace orlentis {

std::expected<std::unique_ptr<AudioOutputStream>, int> QtAudioOutputBackend::makeOutput(const AudioStreamDescription& format,
                                                                                        BufferReturned bufferReturned)
{
    const MultimediaModule* module = MultimediaModule::shared();
    if (!module)
        return std::unexpected(kNoOutputDevice);
    return module->makeAudioOutput(format, std::move(bufferReturned));
}

} // namespace orlentis
