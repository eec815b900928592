#pragma once

namespace orlentis {

// Sends libavcodec's own warnings and errors to the "VideoDisplay" log at debug level instead
// of stderr: a lossy camera stream makes the decoder complain about every damaged slice.
// Installed once per process; later calls do nothing.
void installFFmpegLogBridge();

} // namespace orlentis
