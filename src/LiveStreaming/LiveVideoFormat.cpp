#include "LiveStreaming/LiveVideoFormat.h"

namespace orlentis {

QString rawValue(LiveVideoCodec codec)
{
    switch (codec) {
    case LiveVideoCodec::h264: return QStringLiteral("h264");
    case LiveVideoCodec::h265: return QStringLiteral("h265");
    case LiveVideoCodec::av1: return QStringLiteral("av1");
    }
    return {};
}

} // namespace orlentis
