#include "NimbraTransport/DiagnosticDescription.h"

#include "NimbraCore/UnicodeText.h"

namespace nimbra {

QString DiagnosticDescription::truncate(const QString& text)
{
    if (count(text) <= limit)
        return text;
    return truncatedToUTF16(text, limit);
}

} // namespace nimbra
