#include "CameraVideo/LiveVideoRenderSinkEvent.h"

namespace orlentis {

QString LiveVideoRenderSinkEvent::kindName(Kind kind)
{
    switch (kind) {
    case Kind::rendererFailed: return QStringLiteral("rendererFailed");
    case Kind::decodeFailed: return QStringLiteral("decodeFailed");
    case Kind::requiresFlush: return QStringLiteral("requiresFlush");
    case Kind::stalled: return QStringLiteral("stalled");
    case Kind::recovered: return QStringLiteral("recovered");
    case Kind::waitingForKeyFrame: return QStringLiteral("waitingForKeyFrame");
    }
    return {};
}

} // namespace orlentis
