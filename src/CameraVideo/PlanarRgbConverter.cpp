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

// (value + 32) >> 6 in one pmulhrsw: (value * 512 + 2^14) >> 15.
__attribute__((target("ssse3"))) inline __m128i rgbFinish(__m128i value)
{
    return _mm_mulhrs_epi16(value, _mm_set1_epi16(1 << (15 - kRgbResultShift)));
}

// (C - 128) << 8 for eight chroma samples: each byte put in the high byte of its lane (C << 8),
// its top bit flipped (less 2^15).
__attribute__((target("ssse3"))) inline __m128i rgbChromaDifference(__m128i interleavedHigh)
{
    return _mm_xor_si128(interleavedHigh, _mm_set1_epi16(short(0x8000)));
}

// Eight pixels' red, green and blue in 16-bit lanes, from their luma widened to 16 bits and their
// chroma differences.
__attribute__((target("ssse3"))) inline void rgbColours(__m128i y, __m128i blueDifference, __m128i redDifference,
                                                        const RgbCoefficients& c, __m128i& red, __m128i& green, __m128i& blue)
{
    const __m128i lumaTerm = _mm_mulhrs_epi16(_mm_slli_epi16(_mm_sub_epi16(y, c.lumaOffset), kRgbLumaShift), c.lumaScale);
    red = rgbFinish(_mm_adds_epi16(lumaTerm, _mm_mulhrs_epi16(redDifference, c.redCr)));
    green = rgbFinish(_mm_subs_epi16(_mm_subs_epi16(lumaTerm, _mm_mulhrs_epi16(blueDifference, c.greenCb)),
                                     _mm_mulhrs_epi16(redDifference, c.greenCr)));
    blue = rgbFinish(_mm_adds_epi16(lumaTerm, _mm_mulhrs_epi16(blueDifference, c.blueCb)));
}

// Sixteen pixels' channels, each in order, as B G R A bytes.
__attribute__((target("ssse3"))) inline void rgbStore(__m128i r, __m128i g, __m128i b, std::uint32_t* out)
{
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    const __m128i blueGreenLow = _mm_unpacklo_epi8(b, g), blueGreenHigh = _mm_unpackhi_epi8(b, g);
    const __m128i redAlphaLow = _mm_unpacklo_epi8(r, opaque), redAlphaHigh = _mm_unpackhi_epi8(r, opaque);
    auto* pixels = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(pixels, _mm_unpacklo_epi16(blueGreenLow, redAlphaLow));
    _mm_storeu_si128(pixels + 1, _mm_unpackhi_epi16(blueGreenLow, redAlphaLow));
    _mm_storeu_si128(pixels + 2, _mm_unpacklo_epi16(blueGreenHigh, redAlphaHigh));
    _mm_storeu_si128(pixels + 3, _mm_unpackhi_epi16(blueGreenHigh, redAlphaHigh));
}

// Sixteen pixels from their luma widened to 16 bits and their chroma differences, the first eight
// and the last eight.
__attribute__((target("ssse3"))) inline void rgbConvert16(__m128i yLow, __m128i yHigh, __m128i blueLow, __m128i blueHigh,
                                                          __m128i redLow, __m128i redHigh, const RgbCoefficients& c,
                                                          std::uint32_t* out)
{
    __m128i red[2], green[2], blue[2];
    rgbColours(yLow, blueLow, redLow, c, red[0], green[0], blue[0]);
    rgbColours(yHigh, blueHigh, redHigh, c, red[1], green[1], blue[1]);
    rgbStore(_mm_packus_epi16(red[0], red[1]), _mm_packus_epi16(green[0], green[1]), _mm_packus_epi16(blue[0], blue[1]), out);
}

__attribute__((target("ssse3"))) RgbCoefficients rgbCoefficients(const std::int16_t coefficients[6])
{
    return {_mm_set1_epi16(coefficients[0]), _mm_set1_epi16(coefficients[1]), _mm_set1_epi16(coefficients[2]),
            _mm_set1_epi16(coefficients[3]), _mm_set1_epi16(coefficients[4]), _mm_set1_epi16(coefficients[5])};
}

__attribute__((target("ssse3"))) int convertRowSsse3(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                                                      std::uint32_t* out, int start, int width, const std::int16_t coefficients[6])
{
    const RgbCoefficients c = rgbCoefficients(coefficients);
    const __m128i zero = _mm_setzero_si128();
    int x = start;
    for (; x + 16 <= width; x += 16) {
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x));
        rgbConvert16(_mm_unpacklo_epi8(y, zero), _mm_unpackhi_epi8(y, zero), rgbChromaDifference(_mm_unpacklo_epi8(zero, u)),
                     rgbChromaDifference(_mm_unpackhi_epi8(zero, u)), rgbChromaDifference(_mm_unpacklo_epi8(zero, v)),
                     rgbChromaDifference(_mm_unpackhi_epi8(zero, v)), c, out + x);
    }
    return x;
}

// The same 32 pixels at a time. Widening, narrowing and interleaving work within each 128-bit
// lane: the low halves hold pixels 0-7 and 16-23, the high ones 8-15 and 24-31, and the stores
// put the lanes back in order.
struct RgbCoefficientsWide {
    __m256i lumaOffset, lumaScale, redCr, greenCb, greenCr, blueCb;
};

__attribute__((target("avx2"))) RgbCoefficientsWide rgbCoefficientsWide(const std::int16_t coefficients[6])
{
    return {_mm256_set1_epi16(coefficients[0]), _mm256_set1_epi16(coefficients[1]), _mm256_set1_epi16(coefficients[2]),
            _mm256_set1_epi16(coefficients[3]), _mm256_set1_epi16(coefficients[4]), _mm256_set1_epi16(coefficients[5])};
}

__attribute__((target("avx2"))) inline __m256i rgbFinishWide(__m256i value)
{
    return _mm256_mulhrs_epi16(value, _mm256_set1_epi16(1 << (15 - kRgbResultShift)));
}

__attribute__((target("avx2"))) inline __m256i rgbChromaDifferenceWide(__m256i interleavedHigh)
{
    return _mm256_xor_si256(interleavedHigh, _mm256_set1_epi16(short(0x8000)));
}

__attribute__((target("avx2"))) inline void rgbColoursWide(__m256i y, __m256i blueDifference, __m256i redDifference,
                                                           const RgbCoefficientsWide& c, __m256i& red, __m256i& green,
                                                           __m256i& blue)
{
    const __m256i lumaTerm
        = _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_sub_epi16(y, c.lumaOffset), kRgbLumaShift), c.lumaScale);
    red = rgbFinishWide(_mm256_adds_epi16(lumaTerm, _mm256_mulhrs_epi16(redDifference, c.redCr)));
    green = rgbFinishWide(_mm256_subs_epi16(_mm256_subs_epi16(lumaTerm, _mm256_mulhrs_epi16(blueDifference, c.greenCb)),
                                            _mm256_mulhrs_epi16(redDifference, c.greenCr)));
    blue = rgbFinishWide(_mm256_adds_epi16(lumaTerm, _mm256_mulhrs_epi16(blueDifference, c.blueCb)));
}

__attribute__((target("avx2"))) inline void rgbConvert32(__m256i yLow, __m256i yHigh, __m256i blueLow, __m256i blueHigh,
                                                         __m256i redLow, __m256i redHigh, const RgbCoefficientsWide& c,
                                                         std::uint32_t* out)
{
    __m256i red[2], green[2], blue[2];
    rgbColoursWide(yLow, blueLow, redLow, c, red[0], green[0], blue[0]);
    rgbColoursWide(yHigh, blueHigh, redHigh, c, red[1], green[1], blue[1]);
    const __m256i r = _mm256_packus_epi16(red[0], red[1]);
    const __m256i g = _mm256_packus_epi16(green[0], green[1]);
    const __m256i b = _mm256_packus_epi16(blue[0], blue[1]);
    const __m256i opaque = _mm256_set1_epi8(char(0xFF));
    const __m256i blueGreenLow = _mm256_unpacklo_epi8(b, g), blueGreenHigh = _mm256_unpackhi_epi8(b, g);
    const __m256i redAlphaLow = _mm256_unpacklo_epi8(r, opaque), redAlphaHigh = _mm256_unpackhi_epi8(r, opaque);
    const __m256i first = _mm256_unpacklo_epi16(blueGreenLow, redAlphaLow);
    const __m256i second = _mm256_unpackhi_epi16(blueGreenLow, redAlphaLow);
    const __m256i third = _mm256_unpacklo_epi16(blueGreenHigh, redAlphaHigh);
    const __m256i fourth = _mm256_unpackhi_epi16(blueGreenHigh, redAlphaHigh);
    auto* pixels = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(pixels, _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(pixels + 1, _mm256_permute2x128_si256(third, fourth, 0x20));
    _mm256_storeu_si256(pixels + 2, _mm256_permute2x128_si256(first, second, 0x31));
    _mm256_storeu_si256(pixels + 3, _mm256_permute2x128_si256(third, fourth, 0x31));
}

__attribute__((target("avx2"))) int convertRowAvx2(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                                                    std::uint32_t* out, int start, int width, const std::int16_t coefficients[6])
{
    const RgbCoefficientsWide c = rgbCoefficientsWide(coefficients);
    const __m256i zero = _mm256_setzero_si256();
    int x = start;
    for (; x + 32 <= width; x += 32) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + x));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr + x));
        rgbConvert32(_mm256_unpacklo_epi8(y, zero), _mm256_unpackhi_epi8(y, zero),
                     rgbChromaDifferenceWide(_mm256_unpacklo_epi8(zero, u)), rgbChromaDifferenceWide(_mm256_unpackhi_epi8(zero, u)),
                     rgbChromaDifferenceWide(_mm256_unpacklo_epi8(zero, v)), rgbChromaDifferenceWide(_mm256_unpackhi_epi8(zero, v)), c,
                     out + x);
    }
    return x;
}

#endif

} // namespace

PlanarRgbConverter::PlanarRgbConverter(int matrix, bool fullRange, VectorWidth vectors)
    : m_vectors(vectors)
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

namespace {

std::uint32_t rgbChannel(int value)
{
    return std::uint32_t(std::clamp((value + (1 << (kRgbResultShift - 1))) >> kRgbResultShift, 0, 255));
}

} // namespace

void PlanarRgbConverter::convertRow(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                                    std::uint32_t* out, int width) const
{
    int x = 0;
#if defined(__x86_64__)
    const std::int16_t coefficients[6] = {m_lumaOffset, m_luma, m_redCr, m_greenCb, m_greenCr, m_blueCb};
    // A row's last pixels as one more block ending at its end, over pixels done already: each pixel
    // converts on its own, so they come out the same, and the plain loop gets none.
    if (m_vectors == VectorWidth::avx2 && width >= 32) {
        x = convertRowAvx2(luma, cb, cr, out, 0, width, coefficients);
        if (x < width)
            x = convertRowAvx2(luma, cb, cr, out, width - 32, width, coefficients);
    } else if (m_vectors != VectorWidth::none && width >= 16) {
        x = convertRowSsse3(luma, cb, cr, out, 0, width, coefficients);
        if (x < width)
            x = convertRowSsse3(luma, cb, cr, out, width - 16, width, coefficients);
    }
#endif
    // The same sums as the vector paths, one pixel at a time.
    for (; x < width; ++x) {
        const int lumaTerm = rgbMultiplyRounded((luma[x] - m_lumaOffset) << kRgbLumaShift, m_luma);
        const int blueDifference = (cb[x] - 128) * (1 << kRgbChromaShift);
        const int redDifference = (cr[x] - 128) * (1 << kRgbChromaShift);
        const std::uint32_t red = rgbChannel(lumaTerm + rgbMultiplyRounded(redDifference, m_redCr));
        const std::uint32_t green
            = rgbChannel(lumaTerm - rgbMultiplyRounded(blueDifference, m_greenCb) - rgbMultiplyRounded(redDifference, m_greenCr));
        const std::uint32_t blue = rgbChannel(lumaTerm + rgbMultiplyRounded(blueDifference, m_blueCb));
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
