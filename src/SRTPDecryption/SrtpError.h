#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

namespace orlentis {

// Why the SRTP receiver refused a key or a packet.
struct SrtpError {
    enum class Code {
        unsupportedParameters,
        invalidPacket,
        authenticationFailed,
        replayedPacket,
        keyExhausted,
        sourceLimit,
        cryptoFailure,
    };

    Code code = Code::invalidPacket;

    QString localizedDescription() const;
    nimbra::ErrorInfo errorInfo() const;

    bool operator==(const SrtpError&) const = default;
};

} // namespace orlentis
