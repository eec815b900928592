#include "LiveStreaming/LiveAudioCodec.h"

namespace orlentis {

QString LiveAudioCodec::description() const
{
    switch (kind) {
    case Kind::g726: return QStringLiteral("G.726-%1").arg(bitRate);
    case Kind::hpcm: return QStringLiteral("PCM");
    case Kind::l16: return QStringLiteral("L16");
    case Kind::unknown: return name;
    case Kind::aac: return QStringLiteral("AAC");
    case Kind::ac3: return QStringLiteral("AC-3");
    case Kind::alaw: return QStringLiteral("G.711 A-law");
    case Kind::ulaw: return QStringLiteral("G.711 mu-law");
    case Kind::g7221: return QStringLiteral("G.722.1");
    case Kind::mpa: return QStringLiteral("MPEG Audio");
    case Kind::mp2: return QStringLiteral("MPEG Layer II");
    case Kind::amr: return QStringLiteral("AMR");
    }
    return {};
}

bool LiveAudioCodec::isRenderable() const
{
    switch (kind) {
    case Kind::g726:
    case Kind::g7221:
    case Kind::unknown:
        return false;
    default:
        return true;
    }
}

} // namespace orlentis
