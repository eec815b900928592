#pragma once

#include "CameraVideo/VectorWidth.h"

#include <cstdint>

namespace orlentis {

// Converts three 8-bit Y'CbCr planes of the same size (every pixel its own chroma), or rows of them,
// to 32-bit BGRA rows (0xFFRRGGBB), with the stream's matrix and range, in 16-bit fixed point:
// within one code value of the exact conversion. swscale converts that layout only through its
// scaling filters, at several times the cost of its 4:2:0 path, which gives each chroma sample to
// two pixels as it is.
class PlanarRgbConverter {
public:
    // `matrix`: an SWS_CS_* value (601, 709 or 2020; anything else is taken as 601).
    PlanarRgbConverter(int matrix, bool fullRange, VectorWidth vectors = widestVectorWidth());

    void convert(const std::uint8_t* const planes[3], const int strides[3], int width, int height, std::uint8_t* out,
                 int outStride) const;

    // One row of `width` pixels, every pixel its own chroma.
    void convertRow(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr, std::uint32_t* out,
                    int width) const;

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
};

} // namespace orlentis
