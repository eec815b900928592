#pragma once

#include "CameraVideo/LiveVideoRenderSinkEvent.h"
#include "LiveStreaming/LivePlaybackIssue.h"

#include <QString>

#include <optional>

namespace orlentis {

// What a display view reports about its picture, with a finished sentence; the view model turns
// these into issues.
struct LiveVideoDisplayEvent {
    enum class Kind {
        videoRendererFailed,
        videoDecodeFailed,
        videoRequiresFlush,
        videoStalled,
        videoRecovered,
        videoWaitingForKeyFrame,
        audioPlaybackFailed,
        audioRecovered
    };
    Kind kind = Kind::videoRecovered;
    QString message;

    static LiveVideoDisplayEvent from(const LiveVideoRenderSinkEvent& event);
    std::optional<LivePlaybackIssueKind> issueKind() const;
    bool operator==(const LiveVideoDisplayEvent&) const = default;
};

} // namespace orlentis
