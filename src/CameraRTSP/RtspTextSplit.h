#pragma once

#include <QList>
#include <QStringView>

namespace orlentis {

// Splits at `separator` at most `maxSplits` times; empty pieces are dropped and do not count as a
// split, and the remainder after the last split is one piece (it keeps any further separators).
// "RTSP/1.0  200  OK" split at ' ' twice gives "RTSP/1.0", "200", " OK".
inline QList<QStringView> splitOmittingEmpty(QStringView text, QChar separator, int maxSplits)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    int splits = 0;
    for (qsizetype i = 0; i < text.size() && splits < maxSplits; ++i) {
        if (text[i] != separator)
            continue;
        if (i > start) {
            pieces.append(text.sliced(start, i - start));
            ++splits;
        }
        start = i + 1;
    }
    if (start < text.size())
        pieces.append(text.sliced(start));
    return pieces;
}

} // namespace orlentis
