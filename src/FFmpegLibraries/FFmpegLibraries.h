#pragma once

namespace orlentis::FFmpegLibraries {

// libavutil, libavcodec, libswscale and libswresample are opened on first use, not by the loader at
// start. Every FFmpeg call the application makes goes through a forwarder (FFmpegForwarders.cpp)
// that waits for them; a missing library ends the process with a message, as the loader would.

// Starts opening them on a thread of their own, so that the first picture does not wait for them.
// Worth it only while the GUI thread waits for the network: mapping some seventy shared objects
// slows every thread of the process (they share one memory map), so while windows are being built
// it costs them more than it saves. A playback starts it as its session begins, when its window
// exists and the camera has yet to answer; the first key frame then finds the decoder open.
void preloadInBackground();

// Opens them now if nobody has (waiting for a load in progress); false when they cannot be opened.
bool load();

// The address of an FFmpeg function, for the forwarders; ends the process when it is missing.
void* function(const char* library, const char* name);

} // namespace orlentis::FFmpegLibraries
