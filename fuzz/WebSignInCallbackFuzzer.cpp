#include "OrlentisAccounts/AppleWebSignIn.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// The browser sign-in callback arrives from another process: whatever it says, a ticket that
// comes back is 43 characters of the URL-safe alphabet, and only for the expected state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto result = AppleWebSignIn::ticket(url, QStringLiteral("STATE"));
    if (!result || !*result)
        return 0;
    const QString& ticket = **result;
    if (ticket.size() != AppleWebSignIn::ticketLength || !url.contains(QStringLiteral("state=STATE")))
        std::abort();
    for (const QChar c : ticket) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            std::abort();
    }
    return 0;
}
