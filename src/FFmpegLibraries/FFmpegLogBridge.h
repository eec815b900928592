#pragma once

#include <cstdarg>

namespace orlentis {

// Takes libavcodec's own warnings and errors to the "VideoDisplay" log at debug level instead of
// stderr: a lossy camera stream makes the decoder complain about every damaged slice. FFmpeg's log
// callback, installed as the libraries load.
void ffmpegLogBridge(void* context, int level, const char* format, va_list arguments);

} // namespace orlentis
