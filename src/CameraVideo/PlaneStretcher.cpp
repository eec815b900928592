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

__attribute__((target("avx2"))) inline __m256i stretchLanes(const void* low, const void* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
}

// The same, two blocks at a time, one in each 128-bit lane (shuffles stay within their lane).
__attribute__((target("avx2"))) int stretchAcrossBlocksWide(const std::uint8_t* source, std::uint8_t* out, int blocks,
                                                             const int* starts, const std::uint8_t* taps,
                                                             const std::int8_t* weights)
{
    const __m256i round = _mm256_set1_epi16(kStretchOne / 2);
    int block = 0;
    for (; block + 2 <= blocks; block += 2) {
        const __m256i bytes = stretchLanes(source + starts[block], source + starts[block + 1]);
        const std::uint8_t* t = taps + 32 * block;
        const std::int8_t* w = weights + 32 * block;
        const __m256i first = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, stretchLanes(t, t + 32)), stretchLanes(w, w + 32));
        const __m256i second = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, stretchLanes(t + 16, t + 48)), stretchLanes(w + 16, w + 48));
        const __m256i values
            = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_hadd_epi16(first, second), round), kStretchWeightBits);
        // Each lane's eight bytes, side by side.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(values, values), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * block), _mm256_castsi256_si128(packed));
    }
    return block;
}

__attribute__((target("avx2"))) int stretchDownRowsWide(const std::uint8_t* const rows[4], std::uint8_t* out, int width,
                                                         const std::int8_t* weights)
{
    const auto pairOf = [](std::int8_t a, std::int8_t b) { return std::int16_t((int(std::uint8_t(b)) << 8) | std::uint8_t(a)); };
    const __m256i upper = _mm256_set1_epi16(pairOf(weights[0], weights[1]));
    const __m256i lower = _mm256_set1_epi16(pairOf(weights[2], weights[3]));
    const __m256i round = _mm256_set1_epi16(kStretchOne / 2);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[0] + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[1] + x));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2] + x));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[3] + x));
        // Unpacking works per lane, and so does packing back: the bytes come out in order.
        const __m256i low = _mm256_adds_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), upper),
                                              _mm256_maddubs_epi16(_mm256_unpacklo_epi8(c, d), lower));
        const __m256i high = _mm256_adds_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), upper),
                                               _mm256_maddubs_epi16(_mm256_unpackhi_epi8(c, d), lower));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(low, round), kStretchWeightBits),
                                                _mm256_srai_epi16(_mm256_adds_epi16(high, round), kStretchWeightBits)));
    }
    return x;
}

// From `start` on; returns how many it wrote.
__attribute__((target("ssse3"))) int stretchDownRows(const std::uint8_t* const rows[4], std::uint8_t* out, int start,
                                                     int width, const std::int8_t* weights)
{
    const auto pairOf = [](std::int8_t a, std::int8_t b) { return std::int16_t((int(std::uint8_t(b)) << 8) | std::uint8_t(a)); };
    const __m128i upper = _mm_set1_epi16(pairOf(weights[0], weights[1]));
    const __m128i lower = _mm_set1_epi16(pairOf(weights[2], weights[3]));
    const __m128i round = _mm_set1_epi16(kStretchOne / 2);
    int x = start;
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
    return x - start;
}
#endif

} // namespace

PlaneStretcher::PlaneStretcher(VectorWidth vectors)
    : m_vectors(vectors)
{
}

bool PlaneStretcher::canStretch(int source, int target)
{
    return source >= 1 && target >= 1 && (long long)kShrinkDenominator * target >= (long long)kShrinkNumerator * source;
}

void PlaneStretcher::build(Axis& axis, int source, int target, int offset, Spacing spacing)
{
    axis.source = source;
    axis.target = target;
    axis.offset = offset;
    axis.spacing = spacing;
    const long long spanSource = spacing.target > 0 ? spacing.source : source;
    const long long spanTarget = spacing.target > 0 ? spacing.target : target;
    axis.first.resize(std::size_t(target));
    axis.weights.resize(std::size_t(target) * kTaps);
    for (int i = 0; i < target; ++i) {
        // (i + 1/2) * spacing - 1/2 + offset / 4, in 1/64ths of a source sample, within the picture.
        const long long scaled
            = ((2LL * i + 1) * spanSource - spanTarget) * (kStretchOne / 2) + (long long)offset * (kStretchOne / 4) * spanTarget;
        const long long position = std::clamp<long long>((scaled + spanTarget / 2) / spanTarget, 0, (source - 1LL) * kStretchOne);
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
    if (m_vectors != VectorWidth::none) {
        const int wide = m_vectors == VectorWidth::avx2
            ? stretchAcrossBlocksWide(source, out, m_blocks, m_blockStart.data(), m_blockTaps.data(), m_blockWeights.data())
            : 0;
        stretchAcrossBlocks(source, out + 8 * wide, m_blocks - wide, m_blockStart.data() + wide,
                            m_blockTaps.data() + 32 * wide, m_blockWeights.data() + 32 * wide);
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

bool PlaneStretcher::begin(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight,
                           int targetWidth, int targetHeight, Offset offset, Spacing across, Spacing down)
{
    if (!canStretch(sourceWidth, targetWidth) || !canStretch(sourceHeight, targetHeight))
        return false;
    if (m_across.source != sourceWidth || m_across.target != targetWidth || m_across.offset != offset.across
        || m_across.spacing.source != across.source || m_across.spacing.target != across.target) {
        build(m_across, sourceWidth, targetWidth, offset.across, across);
        buildBlocks();
    }
    if (m_down.source != sourceHeight || m_down.target != targetHeight || m_down.offset != offset.down
        || m_down.spacing.source != down.source || m_down.spacing.target != down.target) {
        build(m_down, sourceHeight, targetHeight, offset.down, down);
    }
    for (auto& row : m_rows)
        row.resize(std::size_t(targetWidth));
    // Rows stretched across belong to this picture only.
    std::fill(std::begin(m_rowOf), std::end(m_rowOf), -1);
    m_source = source;
    m_sourceStride = sourceStride;
    return true;
}

void PlaneStretcher::row(int y, std::uint8_t* out)
{
    const int targetWidth = m_across.target;
    const int first = m_down.first[std::size_t(y)];
    const std::int8_t* weights = &m_down.weights[std::size_t(y) * kTaps];
    const std::uint8_t* rows[kTaps] = {};
    const int last = m_down.source - 1;
    for (int k = 0; k < kTaps; ++k) {
        const int row = std::clamp(first + k, 0, last);
        std::vector<std::uint8_t>& stretched = m_rows[row & (kTaps - 1)];
        if (m_rowOf[row & (kTaps - 1)] != row) {
            across(m_source + std::ptrdiff_t(row) * m_sourceStride, stretched.data());
            m_rowOf[row & (kTaps - 1)] = row;
        }
        rows[k] = stretched.data();
    }
    if (weights[1] == kStretchOne) {
        std::copy_n(rows[1], targetWidth, out);
        return;
    }
    int x = 0;
#if defined(__x86_64__)
    if (m_vectors == VectorWidth::avx2)
        x = stretchDownRowsWide(rows, out, targetWidth, weights);
    if (m_vectors != VectorWidth::none)
        x += stretchDownRows(rows, out, x, targetWidth, weights);
#endif
    for (; x < targetWidth; ++x)
        out[x] = stretchedSample(weights[0] * rows[0][x] + weights[1] * rows[1][x] + weights[2] * rows[2][x] + weights[3] * rows[3][x]);
}

bool PlaneStretcher::stretch(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight,
                             std::uint8_t* target, int targetStride, int targetWidth, int targetHeight, Offset offset)
{
    if (!begin(source, sourceStride, sourceWidth, sourceHeight, targetWidth, targetHeight, offset))
        return false;
    for (int y = 0; y < targetHeight; ++y)
        row(y, target + std::ptrdiff_t(y) * targetStride);
    return true;
}

} // namespace orlentis
