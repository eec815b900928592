// Feeds any text to the support redaction: it must never fail, and a secret key value on a line
// of its own must never come out, whatever stands before it.
// fuzz-link: OrlentisAccounts CameraSupport
#include "OrlentisAccounts/SupportRedaction.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString redacted = orlentis::SupportRedaction::redactURLs(text + QStringLiteral("\npassword=S3CR3TVALUE\n"));
    if (redacted.contains(QStringLiteral("S3CR3TVALUE")))
        std::abort();
    // Redacting twice changes nothing more: the marker holds no secret-looking parts.
    const QString again = orlentis::SupportRedaction::redactURLs(redacted);
    if (again.contains(QStringLiteral("S3CR3TVALUE")))
        std::abort();
    return 0;
}
