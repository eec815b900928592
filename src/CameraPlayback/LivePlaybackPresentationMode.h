#pragma once

#include "Models/CameraConnectionKind.h"

#include <QString>

namespace orlentis {

enum class LivePlaybackPresentationMode { foreground, backgroundAudio, pictureInPicture, suspended };

QString rawValue(LivePlaybackPresentationMode mode);

// How a backgrounded playback goes on. With audio on, audio wins where the source can play it
// in the background and the playback is suspended where it cannot; picture in picture is chosen
// only with audio off.
LivePlaybackPresentationMode backgroundMode(bool audioSelected, bool backgroundAudioEnabled,
                                            bool supportsBackgroundAudio, bool pictureInPicture);

// Attached and Rhombus sources keep no audio going in the background.
bool supportsBackgroundAudio(CameraConnectionKind kind);

} // namespace orlentis
