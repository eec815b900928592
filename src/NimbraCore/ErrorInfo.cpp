#include "NimbraCore/ErrorInfo.h"

namespace nimbra {

QString ErrorInfo::safeLogDescription() const
{
    if (safeLogText)
        return *safeLogText;
    if (!domain)
        return typeName;
    const QString wellKnown[] = {QString::fromUtf16(kCocoaErrorDomain), QString::fromUtf16(kURLErrorDomain),
                                 QString::fromUtf16(kPOSIXErrorDomain), QString::fromUtf16(kOSStatusErrorDomain),
                                 QString::fromUtf16(kMachErrorDomain)};
    for (const QString& known : wellKnown) {
        if (*domain == known)
            return typeName + QStringLiteral(" (") + *domain + u' ' + QString::number(code) + u')';
    }
    return typeName + QStringLiteral(" (code ") + QString::number(code) + u')';
}

} // namespace nimbra
