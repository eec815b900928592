#include "CameraPlayback/LivePlaybackPresentationMode.h"

namespace orlentis {

QString rawValue(LivePlaybackPresentationMode mode)
{
    switch (mode) {
    case LivePlaybackPresentationMode::foreground: return QStringLiteral("foreground");
    case LivePlaybackPresentationMode::backgroundAudio: return QStringLiteral("backgroundAudio");
    case LivePlaybackPresentationMode::pictureInPicture: return QStringLiteral("pictureInPicture");
    case LivePlaybackPresentationMode::suspended: return QStringLiteral("suspended");
    }
    return QStringLiteral("foreground");
}

LivePlaybackPresentationMode backgroundMode(bool audioSelected, bool backgroundAudioEnabled,
                                            bool supportsBackgroundAudio, bool pictureInPicture)
{
    if (audioSelected) {
        return supportsBackgroundAudio && backgroundAudioEnabled ? LivePlaybackPresentationMode::backgroundAudio
                                                                 : LivePlaybackPresentationMode::suspended;
    }
    return pictureInPicture ? LivePlaybackPresentationMode::pictureInPicture : LivePlaybackPresentationMode::suspended;
}

bool supportsBackgroundAudio(CameraConnectionKind kind)
{
    return kind != CameraConnectionKind::rhombus && kind != CameraConnectionKind::attached;
}

} // namespace orlentis
