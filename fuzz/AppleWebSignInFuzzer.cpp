#include "NimbraCore/AppleWebSignIn.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The callback address the browser hands back and the authorization address the service hands
// out: any text an outside party can shape.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto url = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString state = QStringLiteral("Sx9-q_2");
    const auto ticket = nimbra::AppleWebSignIn::ticket(url, QStringLiteral("orlentis"), state);
    // A result of any kind, a cancel included, needs our state in the address.
    if (ticket && !QUrl::fromPercentEncoding(url.toUtf8()).contains(state))
        std::abort();
    (void)nimbra::AppleWebSignIn::validateAuthorizationURL(url, state, QStringLiteral("a1b2c3"));
    return 0;
}
