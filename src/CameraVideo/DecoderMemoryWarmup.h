#pragma once

#include <cstddef>

namespace orlentis {

// A decoder's first allocations (its context, its tables, its first pictures: some megabytes for
// 1080p) are written for the first time as it decodes, a page fault per 4 KiB, which costs 10 µs
// or more a page on some virtual machines: about half of the first key frame's decode. Memory
// written ahead on the thread that will decode, and left in that thread's heap, is what those
// allocations then get.
//
// Writes `bytes` of heap memory on the calling thread and frees it so that it stays there: glibc
// serves blocks below its mapping threshold from the thread's arena and keeps freed memory below
// the trim threshold (twice the mapping threshold); the threshold rises to the size of a mapped
// block when one is freed, as it does anyway when a decoder frees its first picture. Elsewhere it
// only costs the writing.
void warmDecoderMemory(std::size_t bytes);

// Once a process: the memory a 1080p stream's first decoders take, on the calling thread.
void warmDecoderMemoryOnce();

// For a process that pins glibc's thresholds (so freed blocks go back at once): the warm-up's
// blocks would be mapped, written and unmapped, warming nothing, so warmDecoderMemoryOnce does
// nothing from then on.
void skipDecoderMemoryWarmup();

} // namespace orlentis
