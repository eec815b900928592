#include "NimbraTransport/DiagnosticDescription.h"

#include <QTextBoundaryFinder>

namespace nimbra {

QString DiagnosticDescription::truncate(const QString& text)
{
    if (count(text) <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0 && next <= limit; next = finder.toNextBoundary())
        end = next;
    return text.left(end);
}

} // namespace nimbra
