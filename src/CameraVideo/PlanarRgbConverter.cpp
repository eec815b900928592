#include "CameraVideo/PlanarRgbConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orlentis {

namespace {

constexpr int kRgbLumaShift = 7;
constexpr int kRgbChromaShift = 8;
constexpr int kRgbResultShift = 6;

#if defined(__x86_64__)
const bool kConvertWithSsse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

std::int16_t rgbFixedPoint(double value, int bits)
{
    return std::int16_t(std::lround(value * double(1 << bits)));
}

// (a * b + 2^14) >> 15, as pmulhrsw computes it.
int rgbMultiplyRounded(int a, int b)
{
    return (a * b + (1 << 14)) >> 15;
}

#if defined(__x86_64__)
struct RgbCoefficients {
    __m128i lumaOffset, lumaScale, redCr, greenCb, greenCr, blueCb;
};

__attribute__((target("ssse3"))) inline __m128i rgbFinish(__m128i value)
{
    return _mm_srai_epi16(_mm_adds_epi16(value, _mm_set1_epi16(1 << (kRgbResultShift - 1))), kRgbResultShift);
}

// Eight pixels' red, green and blue in 16-bit lanes, from their samples widened to 16 bits.
__attribute__((target("ssse3"))) inline void rgbColours(__m128i y, __m128i u, __m128i v, const RgbCoefficients& c,
                                                        __m128i& red, __m128i& green, __m128i& blue)
{
    const __m128i chromaOffset = _mm_set1_epi16(128);
    const __m128i lumaTerm = _mm_mulhrs_epi16(_mm_slli_epi16(_mm_sub_epi16(y, c.lumaOffset), kRgbLumaShift), c.lumaScale);
    const __m128i blueDifference = _mm_slli_epi16(_mm_sub_epi16(u, chromaOffset), kRgbChromaShift);
    const __m128i redDifference = _mm_slli_epi16(_mm_sub_epi16(v, chromaOffset), kRgbChromaShift);
    red = rgbFinish(_mm_adds_epi16(lumaTerm, _mm_mulhrs_epi16(redDifference, c.redCr)));
    green = rgbFinish(_mm_subs_epi16(_mm_subs_epi16(lumaTerm, _mm_mulhrs_epi16(blueDifference, c.greenCb)),
                                     _mm_mulhrs_epi16(redDifference, c.greenCr)));
    blue = rgbFinish(_mm_adds_epi16(lumaTerm, _mm_mulhrs_epi16(blueDifference, c.blueCb)));
}

__attribute__((target("ssse3"))) void convertRowSsse3(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                                                       std::uint32_t* out, int width, int& done, const std::int16_t coefficients[6])
{
    const RgbCoefficients c{_mm_set1_epi16(coefficients[0]), _mm_set1_epi16(coefficients[1]), _mm_set1_epi16(coefficients[2]),
                            _mm_set1_epi16(coefficients[3]), _mm_set1_epi16(coefficients[4]), _mm_set1_epi16(coefficients[5])};
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x));
        __m128i red[2], green[2], blue[2];
        rgbColours(_mm_unpacklo_epi8(y, zero), _mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(v, zero), c, red[0], green[0],
                   blue[0]);
        rgbColours(_mm_unpackhi_epi8(y, zero), _mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(v, zero), c, red[1], green[1],
                   blue[1]);
        const __m128i r = _mm_packus_epi16(red[0], red[1]);
        const __m128i g = _mm_packus_epi16(green[0], green[1]);
        const __m128i b = _mm_packus_epi16(blue[0], blue[1]);
        // Bytes B G R A in memory.
        const __m128i blueGreenLow = _mm_unpacklo_epi8(b, g), blueGreenHigh = _mm_unpackhi_epi8(b, g);
        const __m128i redAlphaLow = _mm_unpacklo_epi8(r, opaque), redAlphaHigh = _mm_unpackhi_epi8(r, opaque);
        auto* pixels = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(pixels, _mm_unpacklo_epi16(blueGreenLow, redAlphaLow));
        _mm_storeu_si128(pixels + 1, _mm_unpackhi_epi16(blueGreenLow, redAlphaLow));
        _mm_storeu_si128(pixels + 2, _mm_unpacklo_epi16(blueGreenHigh, redAlphaHigh));
        _mm_storeu_si128(pixels + 3, _mm_unpackhi_epi16(blueGreenHigh, redAlphaHigh));
    }
    done = x;
}
#endif

} // namespace

PlanarRgbConverter::PlanarRgbConverter(int matrix, bool fullRange)
{
    double kr = 0.299, kb = 0.114;
    if (matrix == SWS_CS_ITU709) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (matrix == SWS_CS_BT2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1 - kr - kb;
    const double lumaScale = fullRange ? 1.0 : 255.0 / 219.0;
    const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
    m_lumaOffset = fullRange ? 0 : 16;
    // Terms in 1/64ths: (x << 7) * c / 2^15 = x * c / 256, so c is the factor in 1/16384ths; chroma
    // (x << 8) * c / 2^15 = x * c / 128, the factor in 1/8192ths.
    m_luma = rgbFixedPoint(lumaScale, 14);
    m_redCr = rgbFixedPoint(2 * (1 - kr) * chromaScale, 13);
    m_greenCb = rgbFixedPoint(2 * (1 - kb) * kb / kg * chromaScale, 13);
    m_greenCr = rgbFixedPoint(2 * (1 - kr) * kr / kg * chromaScale, 13);
    m_blueCb = rgbFixedPoint(2 * (1 - kb) * chromaScale, 13);
}

void PlanarRgbConverter::convertRow(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                                    std::uint32_t* out, int width) const
{
    int x = 0;
#if defined(__x86_64__)
    if (kConvertWithSsse3) {
        const std::int16_t coefficients[6] = {m_lumaOffset, m_luma, m_redCr, m_greenCb, m_greenCr, m_blueCb};
        convertRowSsse3(luma, cb, cr, out, width, x, coefficients);
    }
#endif
    // The same sums as the vector path, one pixel at a time.
    const auto channel = [](int value) { return std::uint32_t(std::clamp((value + (1 << (kRgbResultShift - 1))) >> kRgbResultShift, 0, 255)); };
    for (; x < width; ++x) {
        const int lumaTerm = rgbMultiplyRounded((luma[x] - m_lumaOffset) << kRgbLumaShift, m_luma);
        const int blueDifference = (cb[x] - 128) * (1 << kRgbChromaShift);
        const int redDifference = (cr[x] - 128) * (1 << kRgbChromaShift);
        const std::uint32_t red = channel(lumaTerm + rgbMultiplyRounded(redDifference, m_redCr));
        const std::uint32_t green
            = channel(lumaTerm - rgbMultiplyRounded(blueDifference, m_greenCb) - rgbMultiplyRounded(redDifference, m_greenCr));
        const std::uint32_t blue = channel(lumaTerm + rgbMultiplyRounded(blueDifference, m_blueCb));
        out[x] = 0xFF000000u | (red << 16) | (green << 8) | blue;
    }
}

void PlanarRgbConverter::convert(const std::uint8_t* const planes[3], const int strides[3], int width, int height,
                                 std::uint8_t* out, int outStride) const
{
    for (int y = 0; y < height; ++y) {
        convertRow(planes[0] + std::ptrdiff_t(y) * strides[0], planes[1] + std::ptrdiff_t(y) * strides[1],
                   planes[2] + std::ptrdiff_t(y) * strides[2], reinterpret_cast<std::uint32_t*>(out + std::ptrdiff_t(y) * outStride),
                   width);
    }
}

} // namespace orlentis
