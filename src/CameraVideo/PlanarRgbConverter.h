#pragma once

#include "CameraVideo/VectorWidth.h"

#include <cstdint>
#include <vector>

namespace orlentis {

// Converts 8-bit Y'CbCr to 32-bit BGRA rows (0xFFRRGGBB), with the stream's matrix and range, in
// 16-bit fixed point: within one code value of the exact conversion. From three planes of the same
// size (every pixel its own chroma), or row by row from chroma on a grid of half the pixels each way
// it is halved, brought to every pixel on the way by linear interpolation: each grid sample sits in
// the middle of the pixels it spans, so a pixel takes 3/4 of its own sample and 1/4 of the next
// one beyond it, each way. swscale converts a 4:4:4 layout only through its scaling filters, at
// several times the cost of its 4:2:0 path, which gives each chroma sample to two pixels as it is.
class PlanarRgbConverter {
public:
    // `matrix`: an SWS_CS_* value (601, 709 or 2020; anything else is taken as 601).
    PlanarRgbConverter(int matrix, bool fullRange, VectorWidth vectors = widestVectorWidth());

    void convert(const std::uint8_t* const planes[3], const int strides[3], int width, int height, std::uint8_t* out,
                 int outStride) const;

    // One row of `width` pixels, every pixel its own chroma.
    void convertRow(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr, std::uint32_t* out,
                    int width) const;

    // One row of `width` pixels from chroma on the grid: `cb[0]` and `cr[0]` the grid row the pixels
    // lie in, `cb[1]` and `cr[1]` the one beyond it (the same row where chroma is not halved down),
    // `(width + 1) / 2` samples each where `halvedAcross`, `width` otherwise.
    void convertGridRow(const std::uint8_t* luma, const std::uint8_t* const cb[2], const std::uint8_t* const cr[2],
                        bool halvedAcross, std::uint32_t* out, int width);

private:
    // Multipliers of (Y' - lumaOffset) << 7 in 1/16384ths and of (C - 128) << 8 in 1/8192ths, so
    // that every term comes out in 1/64ths of an RGB code value.
    std::int16_t m_lumaOffset = 16;
    std::int16_t m_luma = 0;
    std::int16_t m_redCr = 0;
    std::int16_t m_greenCb = 0;
    std::int16_t m_greenCr = 0;
    std::int16_t m_blueCb = 0;
    VectorWidth m_vectors;
    // A grid row's two rows weighted 3:1, in 16 bits, with a copy of the first and last sample at
    // either end; and (chroma not halved across) the same brought to bytes.
    std::vector<std::uint16_t> m_blend[2];
    std::vector<std::uint8_t> m_bytes[2];
};

} // namespace orlentis
