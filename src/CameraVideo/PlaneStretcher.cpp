#include "CameraVideo/PlaneStretcher.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orlentis {

namespace {

constexpr int kStretchWeightBits = 6;
constexpr int kStretchOne = 1 << kStretchWeightBits;

std::uint8_t stretchedSample(int sum)
{
    return std::uint8_t(std::clamp((sum + kStretchOne / 2) >> kStretchWeightBits, 0, 255));
}

#if defined(__x86_64__)
const bool kStretchHasSsse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();

// Eight outputs from 16 source bytes: each output's four bytes gathered, weighted in pairs, the
// pairs added.
__attribute__((target("ssse3"))) void stretchAcrossBlocks(const std::uint8_t* source, std::uint8_t* out, int blocks,
                                                          const int* starts, const std::uint8_t* taps,
                                                          const std::int8_t* weights)
{
    const __m128i round = _mm_set1_epi16(kStretchOne / 2);
    for (int block = 0; block < blocks; ++block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + starts[block]));
        const auto* blockTaps = reinterpret_cast<const __m128i*>(taps + 32 * block);
        const auto* blockWeights = reinterpret_cast<const __m128i*>(weights + 32 * block);
        const __m128i first = _mm_maddubs_epi16(_mm_shuffle_epi8(bytes, _mm_loadu_si128(blockTaps)), _mm_loadu_si128(blockWeights));
        const __m128i second
            = _mm_maddubs_epi16(_mm_shuffle_epi8(bytes, _mm_loadu_si128(blockTaps + 1)), _mm_loadu_si128(blockWeights + 1));
        const __m128i values = _mm_srai_epi16(_mm_adds_epi16(_mm_hadd_epi16(first, second), round), kStretchWeightBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * block), _mm_packus_epi16(values, values));
    }
}

__attribute__((target("ssse3"))) int stretchDownRows(const std::uint8_t* const rows[4], std::uint8_t* out, int width,
                                                     const std::int8_t* weights)
{
    const auto pairOf = [](std::int8_t a, std::int8_t b) { return std::int16_t((int(std::uint8_t(b)) << 8) | std::uint8_t(a)); };
    const __m128i upper = _mm_set1_epi16(pairOf(weights[0], weights[1]));
    const __m128i lower = _mm_set1_epi16(pairOf(weights[2], weights[3]));
    const __m128i round = _mm_set1_epi16(kStretchOne / 2);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + x));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[3] + x));
        const __m128i low = _mm_adds_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), upper), _mm_maddubs_epi16(_mm_unpacklo_epi8(c, d), lower));
        const __m128i high = _mm_adds_epi16(_mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), upper), _mm_maddubs_epi16(_mm_unpackhi_epi8(c, d), lower));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(low, round), kStretchWeightBits),
                                          _mm_srai_epi16(_mm_adds_epi16(high, round), kStretchWeightBits)));
    }
    return x;
}
#endif

} // namespace

bool PlaneStretcher::canStretch(int source, int target)
{
    return source >= 1 && target >= 1 && (long long)kShrinkDenominator * target >= (long long)kShrinkNumerator * source;
}

void PlaneStretcher::build(Axis& axis, int source, int target, int offset)
{
    axis.source = source;
    axis.target = target;
    axis.offset = offset;
    axis.first.resize(std::size_t(target));
    axis.weights.resize(std::size_t(target) * kTaps);
    for (int i = 0; i < target; ++i) {
        // (i + 1/2) * source / target - 1/2 + offset / 4, in 1/64ths of a source sample, within the picture.
        const long long scaled = ((2LL * i + 1) * source - target) * (kStretchOne / 2) + (long long)offset * (kStretchOne / 4) * target;
        const long long position = std::clamp<long long>((scaled + target / 2) / target, 0, (source - 1LL) * kStretchOne);
        axis.first[std::size_t(i)] = int(position >> kStretchWeightBits) - 1;
        // Catmull-Rom's weights of the samples before, at, after and two after the position.
        const double t = double(position & (kStretchOne - 1)) / kStretchOne;
        const double exact[kTaps] = {(-t * t * t + 2 * t * t - t) / 2, (3 * t * t * t - 5 * t * t + 2) / 2,
                                     (-3 * t * t * t + 4 * t * t + t) / 2, (t * t * t - t * t) / 2};
        std::int8_t* weights = &axis.weights[std::size_t(i) * kTaps];
        int sum = 0;
        int largest = 0;
        for (int k = 0; k < kTaps; ++k) {
            weights[k] = std::int8_t(std::lround(exact[k] * kStretchOne));
            sum += weights[k];
            if (exact[k] > exact[largest])
                largest = k;
        }
        weights[largest] = std::int8_t(weights[largest] + kStretchOne - sum);
    }
}

void PlaneStretcher::buildBlocks()
{
    m_blockStart.clear();
    m_blockTaps.clear();
    m_blockWeights.clear();
    m_blocks = 0;
    const int last = m_across.source - 1;
    const auto tap = [&](int output, int k) { return std::clamp(m_across.first[std::size_t(output)] + k, 0, last); };
    for (int block = 0; 8 * block + 8 <= m_across.target; ++block) {
        const int start = tap(8 * block, 0);
        // Every output's bytes must be among the 16 loaded, and those inside the row.
        if (start + 16 > m_across.source || tap(8 * block + 7, kTaps - 1) - start > 15)
            break;
        m_blockStart.push_back(start);
        for (int k = 0; k < 8; ++k) {
            for (int j = 0; j < kTaps; ++j) {
                m_blockTaps.push_back(std::uint8_t(tap(8 * block + k, j) - start));
                m_blockWeights.push_back(m_across.weights[std::size_t(8 * block + k) * kTaps + std::size_t(j)]);
            }
        }
        ++m_blocks;
    }
}

void PlaneStretcher::across(const std::uint8_t* source, std::uint8_t* out) const
{
    int x = 0;
#if defined(__x86_64__)
    if (kStretchHasSsse3) {
        stretchAcrossBlocks(source, out, m_blocks, m_blockStart.data(), m_blockTaps.data(), m_blockWeights.data());
        x = 8 * m_blocks;
    }
#endif
    const int last = m_across.source - 1;
    for (; x < m_across.target; ++x) {
        const int first = m_across.first[std::size_t(x)];
        const std::int8_t* weights = &m_across.weights[std::size_t(x) * kTaps];
        int sum = 0;
        for (int k = 0; k < kTaps; ++k)
            sum += weights[k] * source[std::clamp(first + k, 0, last)];
        out[x] = stretchedSample(sum);
    }
}

bool PlaneStretcher::stretch(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight,
                             std::uint8_t* target, int targetStride, int targetWidth, int targetHeight, Offset offset)
{
    if (!canStretch(sourceWidth, targetWidth) || !canStretch(sourceHeight, targetHeight))
        return false;
    if (m_across.source != sourceWidth || m_across.target != targetWidth || m_across.offset != offset.across) {
        build(m_across, sourceWidth, targetWidth, offset.across);
        buildBlocks();
    }
    if (m_down.source != sourceHeight || m_down.target != targetHeight || m_down.offset != offset.down)
        build(m_down, sourceHeight, targetHeight, offset.down);
    for (auto& row : m_rows)
        row.resize(std::size_t(targetWidth));
    // Rows stretched across belong to this call's picture only.
    std::fill(std::begin(m_rowOf), std::end(m_rowOf), -1);
    const int last = sourceHeight - 1;
    for (int y = 0; y < targetHeight; ++y) {
        const int first = m_down.first[std::size_t(y)];
        const std::int8_t* weights = &m_down.weights[std::size_t(y) * kTaps];
        const std::uint8_t* rows[kTaps] = {};
        for (int k = 0; k < kTaps; ++k) {
            const int row = std::clamp(first + k, 0, last);
            std::vector<std::uint8_t>& stretched = m_rows[row & (kTaps - 1)];
            if (m_rowOf[row & (kTaps - 1)] != row) {
                across(source + std::ptrdiff_t(row) * sourceStride, stretched.data());
                m_rowOf[row & (kTaps - 1)] = row;
            }
            rows[k] = stretched.data();
        }
        std::uint8_t* out = target + std::ptrdiff_t(y) * targetStride;
        if (weights[1] == kStretchOne) {
            std::copy_n(rows[1], targetWidth, out);
            continue;
        }
        int x = 0;
#if defined(__x86_64__)
        if (kStretchHasSsse3)
            x = stretchDownRows(rows, out, targetWidth, weights);
#endif
        for (; x < targetWidth; ++x)
            out[x] = stretchedSample(weights[0] * rows[0][x] + weights[1] * rows[1][x] + weights[2] * rows[2][x] + weights[3] * rows[3][x]);
    }
    return true;
}

} // namespace orlentis
