#pragma once

#include "MultimediaModule/MultimediaModule.h"

namespace orlentis {

// The module's functions, each in the file of its Qt Multimedia class.
std::expected<std::unique_ptr<AudioOutputStream>, int> makeQtAudioOutput(const AudioStreamDescription& format,
                                                                         AudioOutputBackend::BufferReturned bufferReturned);
std::shared_ptr<AttachedMicrophone> defaultQtMicrophone();
bool hasQtAudioOutput();
void watchQtAudioOutputs(QObject* owner, std::function<void()> changed);

} // namespace orlentis
