#include "SRTPDecryption/SrtpError.h"

namespace orlentis {

QString SrtpError::localizedDescription() const
{
    switch (code) {
    case Code::unsupportedParameters:
        return QStringLiteral("Unsupported SRTP parameters. This stream requires AES_CM_128_HMAC_SHA1_80 "
                              "with one inline key and default session parameters.");
    case Code::invalidPacket:
        return QStringLiteral("The secure stream supplied an invalid packet.");
    case Code::authenticationFailed:
        return QStringLiteral("SRTP packet authentication failed.");
    case Code::replayedPacket:
        return QStringLiteral("SRTP rejected a repeated or expired packet.");
    case Code::keyExhausted:
        return QStringLiteral("The SRTP key expired. Reconnect to obtain a new key.");
    case Code::sourceLimit:
        return QStringLiteral("The secure stream exceeded the supported number of sources.");
    case Code::cryptoFailure:
        return QStringLiteral("The system could not process the secure stream.");
    }
    return {};
}

nimbra::ErrorInfo SrtpError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("SRTPDecryption.SrtpError");
    info.code = static_cast<std::int64_t>(code);
    info.localizedDescription = localizedDescription();
    // The texts name no key material, so they are safe for logs as they are.
    info.safeLogText = info.localizedDescription;
    return info;
}

} // namespace orlentis
