#include "CameraVideo/PlaneShrinker.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#include <tmmintrin.h>
#endif

namespace orlentis {

namespace {

constexpr int kTaps = 4;
// Weights in 1/16384ths. Down, a column's weighted sum keeps 7 bits below the sample's units
// (at most 255 << 7, within a signed 16-bit lane); across, those sums are weighted again in
// 32 bits and brought back to 8.
constexpr int kWeightBits = 14;
constexpr int kUnit = 1 << kWeightBits;
constexpr int kKeptBits = 7;
constexpr int kDownShift = kWeightBits - kKeptBits;
constexpr int kAcrossShift = kWeightBits + kKeptBits;

#if defined(__x86_64__)
// Two outputs from every three samples (a 1080p picture halved, shown at 360p, is this ratio).
// Across, samples a b c give 2a + b and b + 2c; down, rows of those sums combine the same way, and
// the total over nine is the exact mean, rounded (65536 / 9 rounded up divides exactly here).
constexpr int kNinth = 7282;

// Byte shuffles that gather 16 triplets from 48 samples: for each phase (a triplet's first, middle and
// last sample) and each 16-byte block, where its bytes go (-1: nowhere).
alignas(16) constexpr std::int8_t kTripletShuffles[3][3][16] = {
    {{0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13}},
    {{1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14}},
    {{2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15}}};

__m128i tripletShuffle(int phase, int block)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kTripletShuffles[phase][block]));
}

__attribute__((target("ssse3"))) inline void gatherTriplets(const std::uint8_t* in, __m128i phases[3])
{
    const __m128i blocks[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32))};
    for (int phase = 0; phase < 3; ++phase) {
        phases[phase] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(blocks[0], tripletShuffle(phase, 0)),
                                                  _mm_shuffle_epi8(blocks[1], tripletShuffle(phase, 1))),
                                     _mm_shuffle_epi8(blocks[2], tripletShuffle(phase, 2)));
    }
}

// Across: 32 sums from 48 samples, the three phases of each triplet gathered by byte shuffles.
__attribute__((target("ssse3"))) void acrossThreeToTwo(const std::uint8_t* source, std::uint16_t* sums, int targetWidth,
                                                       int x = 0)
{
    const __m128i zero = _mm_setzero_si128();
    for (; x + 32 <= targetWidth; x += 32) {
        const std::uint8_t* in = source + std::ptrdiff_t(x / 2) * 3;
        __m128i phases[3];
        gatherTriplets(in, phases);
        for (int half = 0; half < 2; ++half) {
            const auto widened = [&](int phase) {
                return half ? _mm_unpackhi_epi8(phases[phase], zero) : _mm_unpacklo_epi8(phases[phase], zero);
            };
            const __m128i a = widened(0), b = widened(1), c = widened(2);
            const __m128i left = _mm_add_epi16(_mm_add_epi16(a, a), b);
            const __m128i right = _mm_add_epi16(_mm_add_epi16(c, c), b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x + 16 * half), _mm_unpacklo_epi16(left, right));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x + 16 * half + 8), _mm_unpackhi_epi16(left, right));
        }
    }
    for (; x < targetWidth; x += 2) {
        const std::uint8_t* in = source + std::ptrdiff_t(x / 2) * 3;
        sums[x] = std::uint16_t(2 * in[0] + in[1]);
        sums[x + 1] = std::uint16_t(in[1] + 2 * in[2]);
    }
}

// Down: two output rows from three rows of sums.
__attribute__((target("ssse3"))) void downThreeToTwo(const std::uint16_t* const sums[3], std::uint8_t* upper,
                                                     std::uint8_t* lower, int width, int x = 0)
{
    const __m128i four = _mm_set1_epi16(4);
    const __m128i ninth = _mm_set1_epi16(std::int16_t(kNinth));
    for (; x + 16 <= width; x += 16) {
        __m128i rows[2][2];
        for (int half = 0; half < 2; ++half) {
            const auto load = [&](int row) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums[row] + x + 8 * half)); };
            const __m128i a = load(0), b = load(1), c = load(2);
            rows[0][half] = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a, a), b), four), ninth);
            rows[1][half] = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(c, c), b), four), ninth);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + x), _mm_packus_epi16(rows[0][0], rows[0][1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + x), _mm_packus_epi16(rows[1][0], rows[1][1]));
    }
    for (; x < width; ++x) {
        upper[x] = std::uint8_t(((2 * sums[0][x] + sums[1][x] + 4) * kNinth) >> 16);
        lower[x] = std::uint8_t(((sums[1][x] + 2 * sums[2][x] + 4) * kNinth) >> 16);
    }
}

// One output from every three samples each way (a 1080p picture shown at 360p): across, the three
// phases of 16 triplets summed; down, three rows of those sums, the total over nine rounded as above.
__attribute__((target("ssse3"))) void acrossThreeToOne(const std::uint8_t* source, std::uint16_t* sums, int targetWidth,
                                                       int x = 0)
{
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= targetWidth; x += 16) {
        const std::uint8_t* in = source + std::ptrdiff_t(x) * 3;
        __m128i phases[3];
        gatherTriplets(in, phases);
        const __m128i low = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(phases[0], zero), _mm_unpacklo_epi8(phases[1], zero)),
                                          _mm_unpacklo_epi8(phases[2], zero));
        const __m128i high = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(phases[0], zero), _mm_unpackhi_epi8(phases[1], zero)),
                                           _mm_unpackhi_epi8(phases[2], zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x + 8), high);
    }
    for (; x < targetWidth; ++x) {
        const std::uint8_t* in = source + std::ptrdiff_t(x) * 3;
        sums[x] = std::uint16_t(in[0] + in[1] + in[2]);
    }
}

__attribute__((target("avx2"))) __m256i both(__m128i mask)
{
    return _mm256_broadcastsi128_si256(mask);
}

// The 48 samples from `in`, then the 48 after them, a lane each.
__attribute__((target("avx2"))) __m256i laneBlock(const std::uint8_t* in, int block)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * block))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48 + 16 * block)), 1);
}

// The same 32 outputs at a time: each 128-bit lane takes 16 from its own 48 samples.
__attribute__((target("avx2"))) int acrossThreeToOneWide(const std::uint8_t* source, std::uint16_t* sums, int targetWidth)
{
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 32 <= targetWidth; x += 32) {
        const std::uint8_t* in = source + std::ptrdiff_t(x) * 3;
        const __m256i blocks[3] = {laneBlock(in, 0), laneBlock(in, 1), laneBlock(in, 2)};
        __m256i phases[3];
        for (int phase = 0; phase < 3; ++phase) {
            phases[phase] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(blocks[0], both(tripletShuffle(phase, 0))),
                                                            _mm256_shuffle_epi8(blocks[1], both(tripletShuffle(phase, 1)))),
                                            _mm256_shuffle_epi8(blocks[2], both(tripletShuffle(phase, 2))));
        }
        const __m256i low = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_unpacklo_epi8(phases[0], zero), _mm256_unpacklo_epi8(phases[1], zero)),
            _mm256_unpacklo_epi8(phases[2], zero));
        const __m256i high = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_unpackhi_epi8(phases[0], zero), _mm256_unpackhi_epi8(phases[1], zero)),
            _mm256_unpackhi_epi8(phases[2], zero));
        // Lane order back to sample order: the first lane's 16 sums, then the second's.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x + 16), _mm256_permute2x128_si256(low, high, 0x31));
    }
    return x;
}

// Two from three at twice the width: each 128-bit lane takes 32 sums from its own 48 samples.
__attribute__((target("avx2"))) int acrossThreeToTwoWide(const std::uint8_t* source, std::uint16_t* sums, int targetWidth)
{
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 64 <= targetWidth; x += 64) {
        const std::uint8_t* in = source + std::ptrdiff_t(x / 2) * 3;
        const __m256i block0 = laneBlock(in, 0), block1 = laneBlock(in, 1), block2 = laneBlock(in, 2);
        const auto phase = [&](int which) __attribute__((target("avx2"))) {
            return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(block0, both(tripletShuffle(which, 0))),
                                                   _mm256_shuffle_epi8(block1, both(tripletShuffle(which, 1)))),
                                   _mm256_shuffle_epi8(block2, both(tripletShuffle(which, 2))));
        };
        const __m256i first = phase(0), middle = phase(1), last = phase(2);
        // Per lane: triplets 0-7 (low) and 8-15 (high), each giving an output pair.
        const auto pairs = [&](__m256i a, __m256i b, __m256i c, __m256i& front, __m256i& back) __attribute__((target("avx2"))) {
            const __m256i left = _mm256_add_epi16(_mm256_add_epi16(a, a), b);
            const __m256i right = _mm256_add_epi16(_mm256_add_epi16(c, c), b);
            front = _mm256_unpacklo_epi16(left, right);
            back = _mm256_unpackhi_epi16(left, right);
        };
        __m256i sums0, sums1, sums2, sums3;
        pairs(_mm256_unpacklo_epi8(first, zero), _mm256_unpacklo_epi8(middle, zero), _mm256_unpacklo_epi8(last, zero), sums0, sums1);
        pairs(_mm256_unpackhi_epi8(first, zero), _mm256_unpackhi_epi8(middle, zero), _mm256_unpackhi_epi8(last, zero), sums2, sums3);
        // Each register holds eight sums of the first lane's 32, then eight of the second's: back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x), _mm256_permute2x128_si256(sums0, sums1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x + 16), _mm256_permute2x128_si256(sums2, sums3, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x + 32), _mm256_permute2x128_si256(sums0, sums1, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x + 48), _mm256_permute2x128_si256(sums2, sums3, 0x31));
    }
    return x;
}

__attribute__((target("avx2"))) int downThreeToTwoWide(const std::uint16_t* const sums[3], std::uint8_t* upper,
                                                       std::uint8_t* lower, int width)
{
    const __m256i four = _mm256_set1_epi16(4);
    const __m256i ninth = _mm256_set1_epi16(std::int16_t(kNinth));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const auto load = [&](int row, int at) __attribute__((target("avx2"))) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums[row] + x + at));
        };
        const auto upperOf = [&](int at) __attribute__((target("avx2"))) {
            const __m256i a = load(0, at), b = load(1, at);
            return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(a, a), b), four), ninth);
        };
        const auto lowerOf = [&](int at) __attribute__((target("avx2"))) {
            const __m256i b = load(1, at), c = load(2, at);
            return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(c, c), b), four), ninth);
        };
        // packus works per 128-bit lane: put the four 64-bit quarters back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(upper + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(upperOf(0), upperOf(16)), 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(lowerOf(0), lowerOf(16)), 0xD8));
    }
    return x;
}

// Three rows of sums down to one: (total + Rounding) * Multiplier >> Shift, the exact division of
// the shrinks by three (a ninth) and of the sited one (a thirty-sixth) with its rounding.
template <int Rounding, int Multiplier, int Shift>
__attribute__((target("ssse3"))) void downThreeRows(const std::uint16_t* const sums[3], std::uint8_t* out, int width)
{
    static_assert(Shift >= 16);
    const __m128i rounding = _mm_set1_epi16(Rounding);
    const __m128i multiplier = _mm_set1_epi16(std::int16_t(Multiplier));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i halves[2];
        for (int half = 0; half < 2; ++half) {
            const auto load = [&](int row) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums[row] + x + 8 * half)); };
            const __m128i total = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(load(0), load(1)), load(2)), rounding);
            halves[half] = _mm_srli_epi16(_mm_mulhi_epu16(total, multiplier), Shift - 16);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(halves[0], halves[1]));
    }
    for (; x < width; ++x)
        out[x] = std::uint8_t(((sums[0][x] + sums[1][x] + sums[2][x] + Rounding) * Multiplier) >> Shift);
}

// The same ratio with chroma sited left: each output's area moved a quarter of a sample right,
// so across it weighs its three samples and the next 3 4 4 1 twelfths (the last output's fourth
// sample is the row's last), and down three rows as they are. The total over 36, rounded: at most
// 9198 with its rounding, which 3641 / 2^17 divides exactly.
constexpr int kThirtySixth = 3641;

// 16 sums from the 48 samples at `in` and the one after them.
__attribute__((target("ssse3"))) inline void acrossThreeToOneSitedBlock(const std::uint8_t* in, std::uint16_t* sums)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i phases[3];
    gatherTriplets(in, phases);
    const __m128i next = _mm_alignr_epi8(_mm_cvtsi32_si128(in[48]), phases[0], 1);
    for (int half = 0; half < 2; ++half) {
        const auto widened = [&](__m128i bytes) { return half ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero); };
        const __m128i a = widened(phases[0]);
        const __m128i triplet = _mm_add_epi16(_mm_add_epi16(a, widened(phases[1])), widened(phases[2]));
        const __m128i sum = _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(triplet, 2), a), widened(next));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 8 * half), sum);
    }
}

__attribute__((target("ssse3"))) void acrossThreeToOneSited(const std::uint8_t* source, std::uint16_t* sums, int targetWidth,
                                                            int x = 0)
{
    // Blocks whose reads stay inside the row, then one more ending just before the last output.
    if (targetWidth >= 17) {
        for (; x + 17 <= targetWidth; x += 16)
            acrossThreeToOneSitedBlock(source + std::ptrdiff_t(x) * 3, sums + x);
        if (x < targetWidth - 1)
            acrossThreeToOneSitedBlock(source + std::ptrdiff_t(targetWidth - 17) * 3, sums + targetWidth - 17);
        x = targetWidth - 1;
    }
    for (; x < targetWidth; ++x) {
        const std::uint8_t* in = source + std::ptrdiff_t(x) * 3;
        sums[x] = std::uint16_t(3 * in[0] + 4 * in[1] + 4 * in[2] + (x + 1 < targetWidth ? in[3] : in[2]));
    }
}

// 32 sums at a time while the reads stay inside the row, each 128-bit lane 16 from its own 49 samples.
__attribute__((target("avx2"))) int acrossThreeToOneSitedWide(const std::uint8_t* source, std::uint16_t* sums, int targetWidth)
{
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 33 <= targetWidth; x += 32) {
        const std::uint8_t* in = source + std::ptrdiff_t(x) * 3;
        // Named registers, no arrays: indexed ones end up on the stack, which costs as much as the work.
        const __m256i block0 = laneBlock(in, 0), block1 = laneBlock(in, 1), block2 = laneBlock(in, 2);
        const auto phase = [&](int which) __attribute__((target("avx2"))) {
            return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(block0, both(tripletShuffle(which, 0))),
                                                   _mm256_shuffle_epi8(block1, both(tripletShuffle(which, 1)))),
                                   _mm256_shuffle_epi8(block2, both(tripletShuffle(which, 2))));
        };
        const __m256i first = phase(0), middle = phase(1), last = phase(2);
        // The next triplet's first sample: each lane's firsts moved down one, the sample after its 48 last.
        const __m256i after = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_cvtsi32_si128(in[48])), _mm_cvtsi32_si128(in[96]), 1);
        const __m256i next = _mm256_alignr_epi8(after, first, 1);
        const __m256i firstLow = _mm256_unpacklo_epi8(first, zero), firstHigh = _mm256_unpackhi_epi8(first, zero);
        const __m256i tripletLow = _mm256_add_epi16(_mm256_add_epi16(firstLow, _mm256_unpacklo_epi8(middle, zero)),
                                                    _mm256_unpacklo_epi8(last, zero));
        const __m256i tripletHigh = _mm256_add_epi16(_mm256_add_epi16(firstHigh, _mm256_unpackhi_epi8(middle, zero)),
                                                     _mm256_unpackhi_epi8(last, zero));
        const __m256i low = _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(tripletLow, 2), firstLow), _mm256_unpacklo_epi8(next, zero));
        const __m256i high = _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(tripletHigh, 2), firstHigh), _mm256_unpackhi_epi8(next, zero));
        // Lane order back to sample order: the first lane's 16 sums, then the second's.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x + 16), _mm256_permute2x128_si256(low, high, 0x31));
    }
    return x;
}


// The general path's pass down, 16 columns at a time: the same sums as its 8-column loop. Widened
// in order, each 128-bit lane interleaves its own two rows, so packing back per lane keeps the order.
// Rows past the covered ones have no weight: three rows pair the third with zeros instead of a load.
template <int Rows>
__attribute__((target("avx2"))) int shrinkDownRows(const std::uint8_t* const lines[kTaps], std::int16_t* row, int width,
                                                   const std::int16_t down[kTaps])
{
    const __m256i weights01 = _mm256_set1_epi32(int(std::uint16_t(down[0])) | (int(down[1]) << 16));
    const __m256i weights23 = _mm256_set1_epi32(int(std::uint16_t(down[2])) | (int(down[3]) << 16));
    const __m256i rounding = _mm256_set1_epi32(1 << (kDownShift - 1));
    // Held here: stores to `row` might otherwise alias them, and each step read them again.
    const std::uint8_t* const line0 = lines[0];
    const std::uint8_t* const line1 = lines[1];
    const std::uint8_t* const line2 = lines[2];
    const std::uint8_t* const line3 = lines[3];
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const auto load = [x](const std::uint8_t* line) __attribute__((target("avx2"))) {
            return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)));
        };
        const __m256i a = load(line0), b = load(line1);
        __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights01);
        __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights01);
        if constexpr (Rows > 2) {
            const __m256i c = load(line2), d = Rows > 3 ? load(line3) : _mm256_setzero_si256();
            low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), weights23));
            high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), weights23));
        }
        low = _mm256_srai_epi32(_mm256_add_epi32(low, rounding), kDownShift);
        high = _mm256_srai_epi32(_mm256_add_epi32(high, rounding), kDownShift);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_packs_epi32(low, high));
    }
    return x;
}

__attribute__((target("avx2"))) int shrinkDownWide(const std::uint8_t* const lines[kTaps], std::int16_t* row, int width,
                                                   const std::int16_t down[kTaps], int rows)
{
    if (rows <= 2)
        return shrinkDownRows<2>(lines, row, width, down);
    return rows == 3 ? shrinkDownRows<3>(lines, row, width, down) : shrinkDownRows<4>(lines, row, width, down);
}

// The general path's pass across, eight outputs from the row of sums down: the same sums as its
// four-output loop. Each 128-bit lane takes four outputs (the first lane the four at `first`, the
// second the four 16 outputs later) from the 8 (or 16) samples at its first output's first sample,
// placed by byte shuffles built with the weights: one or two loads a lane instead of one per output.
// The pairs of taps 0-1 (and 2-3) of its four outputs meet their weights in one multiply-add each.
// Inlined: as a lambda it was called, its captures read through memory.
template <bool TwoSources, bool FourTaps>
__attribute__((target("avx2"), always_inline)) inline __m256i shrinkAcrossEight(const std::int16_t* row, const int* first,
                                                                                const std::int8_t* masks,
                                                                                const std::int16_t* weights)
{
    const std::int16_t* low = row + first[0];
    const std::int16_t* high = row + first[16];
    const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    __m256i b = a;
    if constexpr (TwoSources) {
        b = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 8))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + 8)), 1);
    }
    const __m256i mask01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks));
    __m256i samples01 = _mm256_shuffle_epi8(a, mask01);
    // Bytes of the second 8 samples are marked by their top bit, which a shuffle reads as zero.
    const __m256i otherSource = _mm256_set1_epi8(std::int8_t(0x80));
    if constexpr (TwoSources)
        samples01 = _mm256_or_si256(samples01, _mm256_shuffle_epi8(b, _mm256_xor_si256(mask01, otherSource)));
    __m256i sums = _mm256_madd_epi16(samples01, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights)));
    if constexpr (FourTaps) {
        const __m256i mask23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + 32));
        __m256i samples23 = _mm256_shuffle_epi8(a, mask23);
        if constexpr (TwoSources)
            samples23 = _mm256_or_si256(samples23, _mm256_shuffle_epi8(b, _mm256_xor_si256(mask23, otherSource)));
        sums = _mm256_add_epi32(sums, _mm256_madd_epi16(samples23, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 16))));
    }
    return _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(1 << (kAcrossShift - 1))), kAcrossShift);
}

// 32 outputs at a time: whole blocks of 32, then the last 32 outputs again over the block before
// (the same values written twice) when the row ends off a block. The four eights take the outputs
// 0-3 and 16-19, 4-7 and 20-23, ...: packed per lane, they come out in order with no move across lanes.
template <bool TwoSources, bool FourTaps>
__attribute__((target("avx2"))) int shrinkAcrossWide(const std::int16_t* row, std::uint8_t* out, int width, const int* first,
                                                     const std::int8_t* shuffles, const std::int16_t* weights)
{
    constexpr int kPairs = FourTaps ? 2 : 1;
    const auto block = [&](int x, int table) __attribute__((target("avx2"), always_inline)) {
        const std::int8_t* masks = shuffles + std::ptrdiff_t(table) * 128 * kPairs;
        const std::int16_t* taps = weights + std::ptrdiff_t(table) * 64 * kPairs;
        const auto eight = [&](int at) __attribute__((target("avx2"), always_inline)) {
            return shrinkAcrossEight<TwoSources, FourTaps>(row, first + x + 4 * at, masks + 32 * kPairs * at,
                                                           taps + 16 * kPairs * at);
        };
        const __m256i front = _mm256_packs_epi32(eight(0), eight(1));
        const __m256i back = _mm256_packs_epi32(eight(2), eight(3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(front, back));
    };
    int x = 0;
    for (; x + 32 <= width; x += 32)
        block(x, x / 32);
    if (x < width && width >= 32) {
        block(width - 32, width / 32);
        x = width;
    }
    return x;
}
#endif

} // namespace

PlaneShrinker::PlaneShrinker(VectorWidth vectors)
    : m_vectors(vectors)
{
}

bool PlaneShrinker::canShrink(int source, int target)
{
    return target > 0 && source >= target && source <= kMaximumRatio * target;
}

void PlaneShrinker::build(Filter& filter, int source, int target, int offset, bool wide)
{
    if (filter.source == source && filter.target == target && filter.offset == offset)
        return;
    filter.source = source;
    filter.target = target;
    filter.offset = offset;
    filter.first.assign(std::size_t(target), 0);
    filter.weights.assign(std::size_t(target) * kTaps, 0);
    filter.taps = 0;
    // In units of 1/(4 * target) of a source sample, output i covers [4 * i * source, 4 * (i + 1) *
    // source) moved by offset * target, and source sample j covers [4 * j * target, 4 * (j + 1) *
    // target): exact integers, no rounding drift. The first and last samples reach past the edges.
    const long long unit = 4LL * target;
    const long long length = 4LL * source;
    for (int i = 0; i < target; ++i) {
        const long long begin = i * length + (long long)offset * target;
        const long long end = begin + length;
        const long long below = begin >= 0 ? begin / unit : -((-begin + unit - 1) / unit);
        const int first = int(std::clamp<long long>(below, 0, source - 1));
        filter.first[std::size_t(i)] = first;
        std::int16_t* weights = &filter.weights[std::size_t(i) * kTaps];
        int sum = 0;
        int largest = 0;
        for (int k = 0; k < kTaps && first + k < source; ++k) {
            const int j = first + k;
            const long long low = j == 0 ? begin : std::max(begin, j * unit);
            const long long high = j == source - 1 ? end : std::min(end, (j + 1) * unit);
            if (high <= low)
                break;
            weights[k] = std::int16_t(((high - low) * kUnit + length / 2) / length);
            sum += weights[k];
            if (weights[k] > weights[largest])
                largest = k;
        }
        weights[largest] = std::int16_t(weights[largest] + kUnit - sum);
        for (int k = 0; k < kTaps; ++k) {
            if (weights[k] != 0)
                filter.taps = std::max(filter.taps, k + 1);
        }
    }
    filter.pairs.clear();
    if (filter.taps <= 2) {
        filter.pairs.resize(std::size_t(target) * 2);
        for (int i = 0; i < target; ++i) {
            filter.pairs[std::size_t(i) * 2] = filter.weights[std::size_t(i) * kTaps];
            filter.pairs[std::size_t(i) * 2 + 1] = filter.weights[std::size_t(i) * kTaps + 1];
        }
    }
    filter.shuffles.clear();
    filter.laned.clear();
    filter.sources = 0;
    if (!wide)
        return;
    const int pairs = filter.taps <= 2 ? 1 : 2;
    // In the order the pass takes them: per 32 outputs four eights, each of outputs 4j.. and 16 + 4j..;
    // a row ending off a block has one more, of its last 32 outputs.
    const int eights = (target / 32 + (target % 32 != 0 && target >= 32)) * 4;
    filter.shuffles.assign(std::size_t(eights) * 32 * std::size_t(pairs), 0);
    filter.laned.assign(std::size_t(eights) * 16 * std::size_t(pairs), 0);
    // The farthest sample with a weight past its lane's first one: below 8 one load a lane suffices.
    int farthest = 0;
    for (int block = 0; block < eights; ++block) {
        for (int lane = 0; lane < 2; ++lane) {
            const int start = std::min(block / 4 * 32, target - 32) + block % 4 * 4 + 16 * lane;
            const int base = filter.first[std::size_t(start)];
            for (int i = 0; i < 4; ++i) {
                const int output = start + i;
                for (int k = 0; k < 2 * pairs; ++k) {
                    const std::int16_t weight = filter.weights[std::size_t(output) * kTaps + std::size_t(k)];
                    // A sample without weight may come from anywhere.
                    const int at = weight ? filter.first[std::size_t(output)] + k - base : 0;
                    farthest = std::max(farthest, at);
                    const std::size_t table = std::size_t(block * pairs + k / 2);
                    filter.laned[table * 16 + std::size_t(8 * lane + 2 * i + k % 2)] = weight;
                    for (int byte = 0; byte < 2; ++byte) {
                        const int index = 2 * at + byte;
                        filter.shuffles[table * 32 + std::size_t(16 * lane + 4 * i + 2 * (k % 2) + byte)] =
                            std::int8_t(index < 16 ? index : 0x80 | (index - 16));
                    }
                }
            }
        }
    }
    // Two loads come with four taps' tables only: two taps reach at most 7 samples on in four outputs
    // unless a sliver of a third sample rounds to no weight, which the narrower pass takes.
    filter.sources = farthest < 8 ? 1 : farthest < 16 && pairs == 2 ? 2 : 0;
}

bool PlaneShrinker::shrink(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight,
                           std::uint8_t* target, int targetStride, int targetWidth, int targetHeight,
                           PlaneStretchOffset offset)
{
    if (!canShrink(sourceWidth, targetWidth) || !canShrink(sourceHeight, targetHeight))
        return false;
#if defined(__x86_64__)
    // The exact paths take areas where they fall unmoved.
    const bool unmoved = offset == PlaneStretchOffset{};
    const bool ssse3 = m_vectors != VectorWidth::none;
    const bool avx2 = m_vectors == VectorWidth::avx2;
    if (ssse3 && unmoved && sourceWidth * 2 == targetWidth * 3 && sourceHeight * 2 == targetHeight * 3) {
        const std::size_t rowLength = std::size_t(targetWidth) + 32;
        m_sums.resize(3 * rowLength);
        const std::uint16_t* const sums[3] = {m_sums.data(), m_sums.data() + rowLength, m_sums.data() + 2 * rowLength};
        for (int y = 0; y < targetHeight; y += 2) {
            for (int row = 0; row < 3; ++row) {
                const std::uint8_t* line = source + std::ptrdiff_t(y / 2 * 3 + row) * sourceStride;
                std::uint16_t* rowSums = m_sums.data() + std::size_t(row) * rowLength;
                acrossThreeToTwo(line, rowSums, targetWidth, avx2 ? acrossThreeToTwoWide(line, rowSums, targetWidth) : 0);
            }
            std::uint8_t* upper = target + std::ptrdiff_t(y) * targetStride;
            std::uint8_t* lower = upper + targetStride;
            downThreeToTwo(sums, upper, lower, targetWidth, avx2 ? downThreeToTwoWide(sums, upper, lower, targetWidth) : 0);
        }
        return true;
    }
    if (ssse3 && unmoved && sourceWidth == 3 * targetWidth && sourceHeight == 3 * targetHeight) {
        const std::size_t rowLength = std::size_t(targetWidth) + 16;
        m_sums.resize(3 * rowLength);
        const std::uint16_t* const sums[3] = {m_sums.data(), m_sums.data() + rowLength, m_sums.data() + 2 * rowLength};
        for (int y = 0; y < targetHeight; ++y) {
            for (int row = 0; row < 3; ++row) {
                const std::uint8_t* line = source + std::ptrdiff_t(3 * y + row) * sourceStride;
                std::uint16_t* rowSums = m_sums.data() + std::size_t(row) * rowLength;
                acrossThreeToOne(line, rowSums, targetWidth, avx2 ? acrossThreeToOneWide(line, rowSums, targetWidth) : 0);
            }
            downThreeRows<4, kNinth, 16>(sums, target + std::ptrdiff_t(y) * targetStride, targetWidth);
        }
        return true;
    }
    if (ssse3 && offset == PlaneStretchOffset{1, 0} && sourceWidth == 3 * targetWidth && sourceHeight == 3 * targetHeight) {
        const std::size_t rowLength = std::size_t(targetWidth) + 16;
        m_sums.resize(3 * rowLength);
        const std::uint16_t* const sums[3] = {m_sums.data(), m_sums.data() + rowLength, m_sums.data() + 2 * rowLength};
        for (int y = 0; y < targetHeight; ++y) {
            for (int row = 0; row < 3; ++row) {
                const std::uint8_t* line = source + std::ptrdiff_t(3 * y + row) * sourceStride;
                std::uint16_t* rowSums = m_sums.data() + std::size_t(row) * rowLength;
                acrossThreeToOneSited(line, rowSums, targetWidth,
                                      avx2 ? acrossThreeToOneSitedWide(line, rowSums, targetWidth) : 0);
            }
            downThreeRows<18, kThirtySixth, 17>(sums, target + std::ptrdiff_t(y) * targetStride, targetWidth);
        }
        return true;
    }
#endif
    build(m_across, sourceWidth, targetWidth, offset.across, m_vectors == VectorWidth::avx2);
    build(m_down, sourceHeight, targetHeight, offset.down, false);
    // Room for the 16 samples the wide pass across reads from the last outputs' first sample.
    m_row.assign(std::size_t(sourceWidth) + 16, 0);
    std::int16_t* row = m_row.data();
    for (int y = 0; y < targetHeight; ++y) {
        const int top = m_down.first[std::size_t(y)];
        const std::int16_t* down = &m_down.weights[std::size_t(y) * kTaps];
        int rows = kTaps;
        while (rows > 1 && (down[rows - 1] == 0 || top + rows > sourceHeight))
            --rows;
        // Rows past the covered ones repeat the first with no weight, so every column takes four.
        const std::uint8_t* lines[kTaps];
        for (int k = 0; k < kTaps; ++k)
            lines[k] = source + std::ptrdiff_t(top + (k < rows ? k : 0)) * sourceStride;

        int x = 0;
#if defined(__x86_64__)
        if (m_vectors == VectorWidth::avx2)
            x = shrinkDownWide(lines, row, sourceWidth, down, rows);
#endif
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i downRounding = _mm_set1_epi32(1 << (kDownShift - 1));
        // Two rows' samples interleaved meet their two weights in one multiply-add.
        const __m128i weights01 = _mm_set1_epi32(int(std::uint16_t(down[0])) | (int(down[1]) << 16));
        const __m128i weights23 = _mm_set1_epi32(int(std::uint16_t(down[2])) | (int(down[3]) << 16));
        const bool twoRows = rows <= 2;
        for (; x + 8 <= sourceWidth; x += 8) {
            const auto load = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lines[k] + x)); };
            const __m128i pairs01 = _mm_unpacklo_epi8(load(0), load(1));
            const __m128i pairs23 = twoRows ? zero : _mm_unpacklo_epi8(load(2), load(3));
            const auto sums = [&](__m128i (*half)(__m128i, __m128i)) {
                __m128i total = _mm_madd_epi16(half(pairs01, zero), weights01);
                if (!twoRows)
                    total = _mm_add_epi32(total, _mm_madd_epi16(half(pairs23, zero), weights23));
                return _mm_srai_epi32(_mm_add_epi32(total, downRounding), kDownShift);
            };
            const __m128i low = sums([](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); });
            const __m128i high = sums([](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); });
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packs_epi32(low, high));
        }
#endif
        for (; x < sourceWidth; ++x) {
            int sum = 1 << (kDownShift - 1);
            for (int k = 0; k < kTaps; ++k)
                sum += down[k] * lines[k][x];
            row[x] = std::int16_t(sum >> kDownShift);
        }

        std::uint8_t* out = target + std::ptrdiff_t(y) * targetStride;
        const int* first = m_across.first.data();
        const std::int16_t* across = m_across.weights.data();
        x = 0;
#if defined(__x86_64__)
        if (m_vectors == VectorWidth::avx2 && m_across.sources) {
            const std::int8_t* shuffles = m_across.shuffles.data();
            const std::int16_t* laned = m_across.laned.data();
            if (m_across.sources == 2)
                x = shrinkAcrossWide<true, true>(row, out, targetWidth, first, shuffles, laned);
            else if (m_across.taps > 2)
                x = shrinkAcrossWide<false, true>(row, out, targetWidth, first, shuffles, laned);
            else
                x = shrinkAcrossWide<false, false>(row, out, targetWidth, first, shuffles, laned);
        }
#endif
#if defined(__SSE2__)
        const __m128i rounding = _mm_set1_epi32(1 << (kAcrossShift - 1));
        // Four outputs: their four samples two outputs to a register, one multiply-add each,
        // then the pairs of partial sums added.
        const auto four = [&](int at) {
            const auto samples = [&](int i) {
                return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first[at + i]));
            };
            const __m128i a = _mm_unpacklo_epi64(samples(0), samples(1));
            const __m128i b = _mm_unpacklo_epi64(samples(2), samples(3));
            const __m128 sumsA = _mm_castsi128_ps(
                _mm_madd_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(across + std::ptrdiff_t(at) * kTaps))));
            const __m128 sumsB = _mm_castsi128_ps(_mm_madd_epi16(
                b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(across + std::ptrdiff_t(at + 2) * kTaps))));
            const __m128i even = _mm_castps_si128(_mm_shuffle_ps(sumsA, sumsB, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(sumsA, sumsB, _MM_SHUFFLE(3, 1, 3, 1)));
            return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(even, odd), rounding), kAcrossShift);
        };
        // With two samples an output, four outputs' pairs fill one register and one multiply-add
        // gives their sums.
        const auto fourOfTwo = [&](int at) {
            const auto pair = [&](int i) {
                std::int32_t samples;
                std::memcpy(&samples, row + first[at + i], sizeof samples);
                return _mm_cvtsi32_si128(samples);
            };
            const __m128i samples = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair(0), pair(1)), _mm_unpacklo_epi32(pair(2), pair(3)));
            const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_across.pairs.data() + std::ptrdiff_t(at) * 2));
            return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(samples, weights), rounding), kAcrossShift);
        };
        const bool twoTaps = !m_across.pairs.empty();
        for (; x + 8 <= targetWidth; x += 8) {
            const __m128i words = twoTaps ? _mm_packs_epi32(fourOfTwo(x), fourOfTwo(x + 4)) : _mm_packs_epi32(four(x), four(x + 4));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, words));
        }
#endif
        for (; x < targetWidth; ++x) {
            const std::int16_t* samples = row + first[x];
            const std::int16_t* weights = across + std::ptrdiff_t(x) * kTaps;
            int sum = 1 << (kAcrossShift - 1);
            for (int k = 0; k < kTaps; ++k)
                sum += samples[k] * weights[k];
            out[x] = std::uint8_t(std::clamp(sum >> kAcrossShift, 0, 255));
        }
    }
    return true;
}

} // namespace orlentis
