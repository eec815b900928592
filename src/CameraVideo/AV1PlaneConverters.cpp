#include "CameraVideo/AV1PlaneConverters.h"

#include <cstring>

namespace {

// 16-bit samples are stored little-endian whatever the host, as the 10-bit formats define them.
inline void store16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = std::uint8_t(value & 0xFF);
    at[1] = std::uint8_t(value >> 8);
}

inline std::uint16_t load16(const std::uint8_t* at)
{
    std::uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

} // namespace

extern "C" {

void orlentis_av1_copy_luma_8(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                              const std::uint8_t* source, std::ptrdiff_t sourceStride, std::int32_t width,
                              std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(destination + y * destinationBytesPerRow, source + y * sourceStride, std::size_t(width));
}

void orlentis_av1_copy_luma_10(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                               const std::uint8_t* source, std::ptrdiff_t sourceStride, std::int32_t width,
                               std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* out = destination + y * destinationBytesPerRow;
        const std::uint8_t* in = source + y * sourceStride;
        for (std::int32_t x = 0; x < width; ++x)
            store16(out + 2 * x, std::uint16_t(load16(in + 2 * x) << 6));
    }
}

void orlentis_av1_interleave_chroma_8(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                                      const std::uint8_t* u, const std::uint8_t* v, std::ptrdiff_t sourceStride,
                                      std::int32_t chromaWidth, std::int32_t chromaHeight)
{
    if (chromaWidth <= 0 || chromaHeight <= 0)
        return;
    for (std::int32_t y = 0; y < chromaHeight; ++y) {
        std::uint8_t* out = destination + y * destinationBytesPerRow;
        const std::uint8_t* cb = u + y * sourceStride;
        const std::uint8_t* cr = v + y * sourceStride;
        for (std::int32_t x = 0; x < chromaWidth; ++x) {
            out[2 * x] = cb[x];
            out[2 * x + 1] = cr[x];
        }
    }
}

void orlentis_av1_interleave_chroma_10(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                                       const std::uint8_t* u, const std::uint8_t* v, std::ptrdiff_t sourceStride,
                                       std::int32_t chromaWidth, std::int32_t chromaHeight)
{
    if (chromaWidth <= 0 || chromaHeight <= 0)
        return;
    for (std::int32_t y = 0; y < chromaHeight; ++y) {
        std::uint8_t* out = destination + y * destinationBytesPerRow;
        const std::uint8_t* cb = u + y * sourceStride;
        const std::uint8_t* cr = v + y * sourceStride;
        for (std::int32_t x = 0; x < chromaWidth; ++x) {
            store16(out + 4 * x, std::uint16_t(load16(cb + 2 * x) << 6));
            store16(out + 4 * x + 2, std::uint16_t(load16(cr + 2 * x) << 6));
        }
    }
}

void orlentis_av1_fill_chroma_8(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                                std::int32_t chromaWidth, std::int32_t chromaHeight)
{
    if (chromaWidth <= 0 || chromaHeight <= 0)
        return;
    for (std::int32_t y = 0; y < chromaHeight; ++y)
        std::memset(destination + y * destinationBytesPerRow, 0x80, std::size_t(chromaWidth) * 2);
}

void orlentis_av1_fill_chroma_10(std::uint8_t* destination, std::ptrdiff_t destinationBytesPerRow,
                                 std::int32_t chromaWidth, std::int32_t chromaHeight)
{
    if (chromaWidth <= 0 || chromaHeight <= 0)
        return;
    for (std::int32_t y = 0; y < chromaHeight; ++y) {
        std::uint8_t* out = destination + y * destinationBytesPerRow;
        for (std::int32_t x = 0; x < 2 * chromaWidth; ++x)
            store16(out + 2 * x, 0x8000);
    }
}

}
