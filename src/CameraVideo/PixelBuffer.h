#pragma once

#include "CameraVideo/VideoColor.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orlentis {

constexpr std::uint32_t fourCharCode(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
        | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// Bi-planar Y'CbCr layouts: plane 0 luma, plane 1 interleaved Cb/Cr. 10-bit formats keep
// 16-bit little-endian samples with the value in the top ten bits.
namespace PixelFormat {
inline constexpr std::uint32_t yuv420Video8 = fourCharCode("420v");
inline constexpr std::uint32_t yuv420Full8 = fourCharCode("420f");
inline constexpr std::uint32_t yuv422Video8 = fourCharCode("422v");
inline constexpr std::uint32_t yuv422Full8 = fourCharCode("422f");
inline constexpr std::uint32_t yuv444Video8 = fourCharCode("444v");
inline constexpr std::uint32_t yuv444Full8 = fourCharCode("444f");
inline constexpr std::uint32_t yuv420Video10 = fourCharCode("x420");
inline constexpr std::uint32_t yuv420Full10 = fourCharCode("xf20");
inline constexpr std::uint32_t yuv422Video10 = fourCharCode("x422");
inline constexpr std::uint32_t yuv422Full10 = fourCharCode("xf22");
inline constexpr std::uint32_t yuv444Video10 = fourCharCode("x444");
inline constexpr std::uint32_t yuv444Full10 = fourCharCode("xf44");

bool isTenBit(std::uint32_t format);
bool isFullRange(std::uint32_t format);
// Horizontal and vertical chroma subsampling shifts.
int chromaShiftX(std::uint32_t format);
int chromaShiftY(std::uint32_t format);
QString name(std::uint32_t format);
} // namespace PixelFormat

// One decoded picture in a bi-planar layout, with the colour tags of its stream.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::uint32_t pixelFormat = 0;
    std::uint8_t* planes[2] = {nullptr, nullptr};
    std::ptrdiff_t bytesPerRow[2] = {0, 0};
    VideoColorTags colorTags;

    int chromaWidth() const;
    int chromaHeight() const;

    std::vector<std::uint8_t> storage;
};

// Hands out buffers of one size and format and takes them back when their last user lets go,
// so steady playback allocates nothing per frame. Buffers outlive the pool safely.
class PixelBufferPool {
public:
    PixelBufferPool(int width, int height, std::uint32_t pixelFormat);
    ~PixelBufferPool();
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint32_t pixelFormat() const { return m_pixelFormat; }

    std::shared_ptr<PixelBuffer> makeBuffer();

private:
    struct FreeList {
        std::mutex lock;
        std::vector<std::unique_ptr<PixelBuffer>> buffers;
        bool open = true;
    };
    static constexpr std::size_t kMaximumIdle = 8;

    int m_width;
    int m_height;
    std::uint32_t m_pixelFormat;
    std::shared_ptr<FreeList> m_free;
};

} // namespace orlentis
