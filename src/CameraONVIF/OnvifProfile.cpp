#include "CameraONVIF/OnvifProfile.h"

#include <QStringList>

namespace orlentis {

QString OnvifProfile::title() const
{
    if (!name || name->trimmed().isEmpty())
        return QStringLiteral("Stream");
    return *name;
}

QString OnvifProfile::detail() const
{
    QStringList parts;
    if (encoding && !encoding->isEmpty())
        parts.append(*encoding);
    if (width && height)
        parts.append(QString::number(*width) + u'x' + QString::number(*height));
    if (frameRate)
        parts.append(QString::number(*frameRate) + QStringLiteral(" fps"));
    if (bitrate)
        parts.append(QString::number(*bitrate) + QStringLiteral(" kbps"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace orlentis
