#pragma once

namespace orlentis {

// Gives the memory a closed playback freed back to the system. Its decoders and sinks free their
// picture pools on their own threads, a moment after the window goes, into malloc arenas that glibc
// keeps for reuse: without a trim, every window closed leaves its megabytes with the process. Calls
// coalesce into one trim a few seconds after the last. Main thread only.
void releaseFreedMemorySoon();

// Fixes glibc's thresholds before the first thread starts. Left dynamic, they rise with the first
// freed multi-megabyte buffer, and then every thread's arena keeps up to twice that at its top after
// its playback ended; a trim does not reach the tops of those arenas, so each window that lands its
// threads on another arena leaves megabytes more resident. Fixed, blocks of a megabyte or more are
// mapped on their own (a few per window, given back when freed) and a free that leaves more than a
// megabyte at an arena's top returns it. The decoders' memory warm-up is skipped from then on:
// its blocks would go straight back.
void keepFreedMemoryReturnable();

} // namespace orlentis
