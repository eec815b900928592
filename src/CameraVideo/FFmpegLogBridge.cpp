#include "CameraVideo/FFmpegLogBridge.h"

#include "NimbraCore/NimbraLogger.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace orlentis {

namespace {

void bridge(void* context, int level, const char* format, va_list arguments)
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

} // namespace

void installFFmpegLogBridge()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(bridge); });
}

} // namespace orlentis
