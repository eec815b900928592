#pragma once

namespace orlentis {

// Gives the memory a closed playback freed back to the system. Its decoders and sinks free their
// picture pools on their own threads, a moment after the window goes, into malloc arenas that glibc
// keeps for reuse: without a trim, every window closed leaves its megabytes with the process. Calls
// coalesce into one trim a few seconds after the last. Main thread only.
void releaseFreedMemorySoon();

} // namespace orlentis
