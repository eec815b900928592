#include "OrlentisEditor/CameraStreamOption.h"

namespace orlentis {

std::optional<QString> CameraStreamOption::videoCodecLabel(const std::optional<QString>& encoding)
{
    if (!encoding)
        return std::nullopt;
    const QString name = encoding->trimmed().toUpper();
    if (name.isEmpty())
        return std::nullopt;
    if (name == u"H264")
        return QStringLiteral("H.264");
    if (name == u"H265" || name == u"HEVC")
        return QStringLiteral("H.265");
    if (name == u"JPEG" || name == u"MJPEG")
        return QStringLiteral("MJPEG");
    if (name == u"MPEG4" || name == u"MPV4-ES")
        return QStringLiteral("MPEG-4");
    return name;
}

QString CameraStreamOption::audioCodecLabel(const std::optional<QString>& encoding)
{
    const QString name = encoding.value_or(QString()).trimmed().toUpper();
    if (name.isEmpty())
        return QStringLiteral("Audio");
    if (name == u"G711")
        return QStringLiteral("G.711");
    if (name == u"G726")
        return QStringLiteral("G.726");
    if (name == u"AAC" || name == u"MP4A-LATM")
        return QStringLiteral("AAC");
    return name;
}

} // namespace orlentis
