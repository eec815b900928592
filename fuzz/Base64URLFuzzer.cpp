#include "NimbraCore/Base64URL.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Base64url texts from the service and sign-in callbacks; what decodes must encode to a text
// that decodes to the same bytes, and any bytes must survive encoding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto decoded = nimbra::base64URLDecoded(QString::fromUtf8(bytes))) {
        if (nimbra::base64URLDecoded(nimbra::base64URLEncoded(*decoded)) != decoded)
            std::abort();
    }
    if (nimbra::base64URLDecoded(nimbra::base64URLEncoded(bytes)) != QByteArray(bytes.data(), bytes.size()))
        std::abort();
    return 0;
}
