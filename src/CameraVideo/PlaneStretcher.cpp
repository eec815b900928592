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
// (sum * this + 2^14) >> 15, one pmulhrsw, is (sum + kStretchOne / 2) >> kStretchWeightBits: the
// rounding add and the shift in one step (the sums never come near the 16-bit limits).
constexpr short kStretchRound = 1 << (15 - kStretchWeightBits);

std::uint8_t stretchedSample(int sum)
{
    return std::uint8_t(std::clamp((sum + kStretchOne / 2) >> kStretchWeightBits, 0, 255));
}

#if defined(__x86_64__)
// Eight outputs from 16 source bytes: each output's first two bytes gathered and weighted, then its
// last two, the two sums added. The tables hold blocks in pairs, each pair's first taps of both
// blocks, then their last taps (the wide path loads a pair at once).
__attribute__((target("ssse3"))) void stretchAcrossBlocks(const std::uint8_t* source, std::uint8_t* out, int from, int to,
                                                          const int* starts, const std::uint8_t* taps,
                                                          const std::int8_t* weights)
{
    const __m128i scale = _mm_set1_epi16(kStretchRound);
    for (int block = from; block < to; ++block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + starts[block]));
        const std::ptrdiff_t at = 64 * (block / 2) + 16 * (block % 2);
        const __m128i front = _mm_maddubs_epi16(_mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + at))),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + at)));
        const __m128i back
            = _mm_maddubs_epi16(_mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + at + 32))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + at + 32)));
        const __m128i values = _mm_mulhrs_epi16(_mm_adds_epi16(front, back), scale);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * block), _mm_packus_epi16(values, values));
    }
}

// The same, a pair of blocks at a time, one in each 128-bit lane (shuffles stay within their lane).
// Returns how many blocks it did.
__attribute__((target("avx2"))) int stretchAcrossBlocksWide(const std::uint8_t* source, std::uint8_t* out, int blocks,
                                                             const int* starts, const std::uint8_t* taps,
                                                             const std::int8_t* weights)
{
    const __m256i scale = _mm256_set1_epi16(kStretchRound);
    int block = 0;
    for (; block + 2 <= blocks; block += 2) {
        const __m256i bytes
            = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + starts[block]))),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + starts[block + 1])), 1);
        const auto* t = reinterpret_cast<const __m256i*>(taps + 32 * block);
        const auto* w = reinterpret_cast<const __m256i*>(weights + 32 * block);
        const __m256i front = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, _mm256_loadu_si256(t)), _mm256_loadu_si256(w));
        const __m256i back = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, _mm256_loadu_si256(t + 1)), _mm256_loadu_si256(w + 1));
        const __m256i values = _mm256_mulhrs_epi16(_mm256_adds_epi16(front, back), scale);
        // Each lane's eight bytes, side by side.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(values, values), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * block), _mm256_castsi256_si128(packed));
    }
    return block;
}

__attribute__((target("avx2"))) int stretchDownRowsWide(const std::uint8_t* const rows[4], std::uint8_t* out, int start,
                                                         int width, const std::int8_t* weights)
{
    const auto pairOf = [](std::int8_t a, std::int8_t b) { return std::int16_t((int(std::uint8_t(b)) << 8) | std::uint8_t(a)); };
    const __m256i upper = _mm256_set1_epi16(pairOf(weights[0], weights[1]));
    const __m256i lower = _mm256_set1_epi16(pairOf(weights[2], weights[3]));
    const __m256i scale = _mm256_set1_epi16(kStretchRound);
    int x = start;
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
                            _mm256_packus_epi16(_mm256_mulhrs_epi16(low, scale), _mm256_mulhrs_epi16(high, scale)));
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
    const __m128i scale = _mm_set1_epi16(kStretchRound);
    int x = start;
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + x));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[3] + x));
        const __m128i low = _mm_adds_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), upper), _mm_maddubs_epi16(_mm_unpacklo_epi8(c, d), lower));
        const __m128i high = _mm_adds_epi16(_mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), upper), _mm_maddubs_epi16(_mm_unpackhi_epi8(c, d), lower));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_mulhrs_epi16(low, scale), _mm_mulhrs_epi16(high, scale)));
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
    m_edgeBlocks = 0;
    const int last = m_across.source - 1;
    m_edgeFrom = std::max(0, m_across.source - 32);
    // Outputs past the row's end (the last block's) repeat the last output.
    const auto tap = [&](int output, int k) {
        return std::clamp(m_across.first[std::size_t(std::min(output, m_across.target - 1))] + k, 0, last);
    };
    const auto weight = [&](int output, int k) {
        return m_across.weights[std::size_t(std::min(output, m_across.target - 1)) * kTaps + std::size_t(k)];
    };
    const int blocks = (m_across.target + 7) / 8;
    for (int block = 0; block < blocks; ++block) {
        int start = tap(8 * block, 0);
        // Every output's bytes must be among the 16 loaded; those near the row's end are loaded
        // from a copy of its end, padded with its last sample.
        if (tap(8 * block + 7, kTaps - 1) - start > 15)
            break;
        const bool edge = start + 16 > m_across.source;
        if (edge)
            start -= m_edgeFrom;
        else if (m_edgeBlocks > 0)
            break;
        m_blockStart.push_back(start);
        (edge ? m_edgeBlocks : m_blocks) += 1;
    }
    const int kept = m_blocks + m_edgeBlocks;
    // Whole pairs of blocks: each output's first two taps for both blocks, then their last two.
    m_blockTaps.assign(std::size_t(kept + 1) / 2 * 64, 0);
    m_blockWeights.assign(m_blockTaps.size(), 0);
    for (int block = 0; block < kept; ++block) {
        const int base = block < m_blocks ? m_blockStart[std::size_t(block)] : m_blockStart[std::size_t(block)] + m_edgeFrom;
        for (int k = 0; k < 8; ++k) {
            for (int j = 0; j < kTaps; ++j) {
                const std::size_t at = std::size_t(64 * (block / 2) + 16 * (block % 2) + 32 * (j / 2) + 2 * k + j % 2);
                m_blockTaps[at] = std::uint8_t(tap(8 * block + k, j) - base);
                m_blockWeights[at] = weight(8 * block + k, j);
            }
        }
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
        stretchAcrossBlocks(source, out, wide, m_blocks, m_blockStart.data(), m_blockTaps.data(), m_blockWeights.data());
        if (m_edgeBlocks > 0) {
            std::uint8_t edge[64];
            const int length = m_across.source - m_edgeFrom;
            std::copy_n(source + m_edgeFrom, length, edge);
            std::fill(edge + length, std::end(edge), source[m_across.source - 1]);
            stretchAcrossBlocks(edge, out, m_blocks, m_blocks + m_edgeBlocks, m_blockStart.data(), m_blockTaps.data(),
                                m_blockWeights.data());
        }
        x = 8 * (m_blocks + m_edgeBlocks);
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
                           int targetWidth, int targetHeight, Offset offset)
{
    if (!canStretch(sourceWidth, targetWidth) || !canStretch(sourceHeight, targetHeight))
        return false;
    if (m_across.source != sourceWidth || m_across.target != targetWidth || m_across.offset != offset.across) {
        build(m_across, sourceWidth, targetWidth, offset.across);
        buildBlocks();
    }
    if (m_down.source != sourceHeight || m_down.target != targetHeight || m_down.offset != offset.down)
        build(m_down, sourceHeight, targetHeight, offset.down);
    // Room for the last block's outputs past the row's end.
    for (auto& row : m_rows)
        row.resize(std::size_t(targetWidth) + 8);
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
    // The row's last samples as one more block ending at its end, over samples done already: each
    // column is weighted on its own, so they come out the same, and the plain loop gets none.
    if (m_vectors == VectorWidth::avx2 && targetWidth >= 32) {
        x = stretchDownRowsWide(rows, out, 0, targetWidth, weights);
        if (x < targetWidth)
            x = stretchDownRowsWide(rows, out, targetWidth - 32, targetWidth, weights);
    } else if (m_vectors != VectorWidth::none && targetWidth >= 16) {
        x = stretchDownRows(rows, out, 0, targetWidth, weights);
        if (x < targetWidth)
            x = targetWidth - 16 + stretchDownRows(rows, out, targetWidth - 16, targetWidth, weights);
    }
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
