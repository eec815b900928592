#include "FFmpegLibraries/FFmpegLogBridge.h"

#include "NimbraCore/NimbraLogger.h"

extern "C" {
#include <libavutil/log.h>
}

namespace orlentis {

void ffmpegLogBridge(void* context, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_WARNING)
        return;
    char line[512] = {};
    int printPrefix = 1;
    av_log_format_line(context, level, format, arguments, line, sizeof line, &printPrefix);
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty())
        return;
    static const nimbra::NimbraLogger logger(QStringLiteral("VideoDisplay"));
    logger.debug(QStringLiteral("ffmpeg: ") + text);
}

} // namespace orlentis
