#include "CameraLANSync/LANSyncPeer.h"

namespace orlentis {

QString lanSyncLogText(const QString& text)
{
    QString result;
    for (const QChar c : text.left(300)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

} // namespace orlentis
