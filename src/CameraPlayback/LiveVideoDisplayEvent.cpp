#include "CameraPlayback/LiveVideoDisplayEvent.h"

namespace orlentis {

LiveVideoDisplayEvent LiveVideoDisplayEvent::from(const LiveVideoRenderSinkEvent& event)
{
    using SinkKind = LiveVideoRenderSinkEvent::Kind;
    Kind kind = Kind::videoWaitingForKeyFrame;
    switch (event.kind) {
    case SinkKind::rendererFailed: kind = Kind::videoRendererFailed; break;
    case SinkKind::decodeFailed: kind = Kind::videoDecodeFailed; break;
    case SinkKind::requiresFlush: kind = Kind::videoRequiresFlush; break;
    case SinkKind::stalled: kind = Kind::videoStalled; break;
    case SinkKind::recovered: kind = Kind::videoRecovered; break;
    case SinkKind::waitingForKeyFrame: kind = Kind::videoWaitingForKeyFrame; break;
    }
    return {kind, event.message};
}

std::optional<LivePlaybackIssueKind> LiveVideoDisplayEvent::issueKind() const
{
    switch (kind) {
    case Kind::videoRendererFailed:
    case Kind::videoDecodeFailed: return LivePlaybackIssueKind::decoder;
    case Kind::videoRequiresFlush:
    case Kind::videoStalled: return LivePlaybackIssueKind::display;
    case Kind::audioPlaybackFailed: return LivePlaybackIssueKind::audio;
    case Kind::videoRecovered:
    case Kind::videoWaitingForKeyFrame:
    case Kind::audioRecovered: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace orlentis
