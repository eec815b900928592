// libqrencode opened at its first call: only the sign-in and pairing views draw a code.
#include "NimbraCore/RuntimeLibrary.h"

#include <qrencode.h>

namespace {

nimbra::RuntimeLibrary libqrencode("libqrencode.so.4");

} // namespace

#pragma GCC visibility push(hidden)

NIMBRA_RUNTIME_FORWARD(libqrencode, QRcode*, QRcode_encodeData, (int size, const unsigned char* data, int version, QRecLevel level),
                       (size, data, version, level))
NIMBRA_RUNTIME_FORWARD(libqrencode, void, QRcode_free, (QRcode * qrcode), (qrcode))

#pragma GCC visibility pop
