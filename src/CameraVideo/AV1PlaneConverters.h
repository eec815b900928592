#pragma once

#include <cstddef>
#include <cstdint>

// Copy dav1d's planar output into bi-planar buffers. Exported unmangled so the hot loops can be
// swapped for hand-written versions without touching callers. Strides are signed byte distances
// between row starts; a width or height of zero or less writes nothing.
extern "C" {
void orlentis_av1_copy_luma_8(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                              const std::uint8_t* source, std::ptrdiff_t sourceStride, std::int32_t width,
                              std::int32_t height);
// 16-bit samples, dav1d's low-aligned 10-bit values moved to the top ten bits.
void orlentis_av1_copy_luma_10(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                               const std::uint8_t* source, std::ptrdiff_t sourceStride, std::int32_t width,
                               std::int32_t height);
// Cb then Cr in each pair.
void orlentis_av1_interleave_chroma_8(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                                      const std::uint8_t* u, const std::uint8_t* v, std::ptrdiff_t sourceStride,
                                      std::int32_t chromaWidth, std::int32_t chromaHeight);
void orlentis_av1_interleave_chroma_10(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                                       const std::uint8_t* u, const std::uint8_t* v, std::ptrdiff_t sourceStride,
                                       std::int32_t chromaWidth, std::int32_t chromaHeight);
// Neutral chroma for monochrome pictures.
void orlentis_av1_fill_chroma_8(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                                std::int32_t chromaWidth, std::int32_t chromaHeight);
void orlentis_av1_fill_chroma_10(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                                 std::int32_t chromaWidth, std::int32_t chromaHeight);
}
