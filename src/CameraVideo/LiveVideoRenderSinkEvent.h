#pragma once

#include <QString>

namespace orlentis {

// What the video render sink reports to its owner, each with a finished user-facing sentence.
struct LiveVideoRenderSinkEvent {
    enum class Kind { rendererFailed, decodeFailed, requiresFlush, stalled, recovered, waitingForKeyFrame };

    Kind kind = Kind::waitingForKeyFrame;
    QString message;

    bool operator==(const LiveVideoRenderSinkEvent&) const = default;

    static QString kindName(Kind kind);
};

} // namespace orlentis
