#include "CameraVideo/PlaneStretcher.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orlentis {

namespace {

constexpr int kStretchWeightBits = 6;
constexpr int kStretchOne = 1 << kStretchWeightBits;

#if defined(__x86_64__)
const bool kStretchHasSsse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();

__attribute__((target("ssse3"))) void stretchAcrossBlocks(const std::uint8_t* source, std::uint8_t* out, int blocks,
                                                   const int* starts, const std::uint8_t* pairs,
                                                   const std::uint8_t* weights)
{
    const __m128i round = _mm_set1_epi16(kStretchOne / 2);
    for (int block = 0; block < blocks; ++block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + starts[block]));
        const __m128i paired = _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 16 * block)));
        const __m128i sums = _mm_maddubs_epi16(paired, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 16 * block)));
        const __m128i values = _mm_srli_epi16(_mm_add_epi16(sums, round), kStretchWeightBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * block), _mm_packus_epi16(values, values));
    }
}

__attribute__((target("ssse3"))) int stretchDownRows(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* out,
                                              int width, int weight)
{
    const __m128i weights = _mm_set1_epi16(std::int16_t((weight << 8) | (kStretchOne - weight)));
    const __m128i round = _mm_set1_epi16(kStretchOne / 2);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), weights), round), kStretchWeightBits);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), weights), round), kStretchWeightBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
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
    axis.weight.resize(std::size_t(target));
    for (int i = 0; i < target; ++i) {
        // (i + 1/2) * source / target - 1/2 + offset / 4, in 1/64ths of a source sample, within the picture.
        const long long scaled = ((2LL * i + 1) * source - target) * (kStretchOne / 2) + (long long)offset * (kStretchOne / 4) * target;
        const long long position = std::clamp<long long>((scaled + target / 2) / target, 0, (source - 1LL) * kStretchOne);
        axis.first[std::size_t(i)] = int(position >> kStretchWeightBits);
        axis.weight[std::size_t(i)] = std::uint8_t(position & (kStretchOne - 1));
    }
}

void PlaneStretcher::buildBlocks()
{
    m_blockStart.clear();
    m_blockPairs.clear();
    m_blockWeights.clear();
    m_blocks = 0;
    for (int block = 0; 8 * block + 8 <= m_across.target; ++block) {
        const int start = m_across.first[std::size_t(8 * block)];
        // The last output's pair must be among the 16 bytes loaded, and those inside the row.
        if (start + 16 > m_across.source || m_across.first[std::size_t(8 * block + 7)] + 1 - start > 15)
            break;
        m_blockStart.push_back(start);
        for (int k = 0; k < 8; ++k) {
            const int first = m_across.first[std::size_t(8 * block + k)] - start;
            const int weight = m_across.weight[std::size_t(8 * block + k)];
            m_blockPairs.push_back(std::uint8_t(first));
            m_blockPairs.push_back(std::uint8_t(first + 1));
            m_blockWeights.push_back(std::uint8_t(kStretchOne - weight));
            m_blockWeights.push_back(std::uint8_t(weight));
        }
        ++m_blocks;
    }
}

void PlaneStretcher::across(const std::uint8_t* source, std::uint8_t* out) const
{
    int x = 0;
#if defined(__x86_64__)
    if (kStretchHasSsse3) {
        stretchAcrossBlocks(source, out, m_blocks, m_blockStart.data(), m_blockPairs.data(), m_blockWeights.data());
        x = 8 * m_blocks;
    }
#endif
    const int last = m_across.source - 1;
    for (; x < m_across.target; ++x) {
        const int first = m_across.first[std::size_t(x)];
        const int weight = m_across.weight[std::size_t(x)];
        out[x] = std::uint8_t((source[first] * (kStretchOne - weight) + source[std::min(first + 1, last)] * weight + kStretchOne / 2)
                              >> kStretchWeightBits);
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
    m_rowOf[0] = m_rowOf[1] = -1;
    const int last = sourceHeight - 1;
    for (int y = 0; y < targetHeight; ++y) {
        const int first = m_down.first[std::size_t(y)];
        const int weight = m_down.weight[std::size_t(y)];
        const std::uint8_t* rows[2] = {};
        for (const int row : {first, std::min(first + 1, last)}) {
            std::vector<std::uint8_t>& stretched = m_rows[row & 1];
            if (m_rowOf[row & 1] != row) {
                across(source + std::ptrdiff_t(row) * sourceStride, stretched.data());
                m_rowOf[row & 1] = row;
            }
            rows[row == first ? 0 : 1] = stretched.data();
        }
        std::uint8_t* out = target + std::ptrdiff_t(y) * targetStride;
        if (weight == 0 || first == last) {
            std::copy_n(rows[0], targetWidth, out);
            continue;
        }
        int x = 0;
#if defined(__x86_64__)
        if (kStretchHasSsse3)
            x = stretchDownRows(rows[0], rows[1], out, targetWidth, weight);
#endif
        for (; x < targetWidth; ++x)
            out[x] = std::uint8_t((rows[0][x] * (kStretchOne - weight) + rows[1][x] * weight + kStretchOne / 2) >> kStretchWeightBits);
    }
    return true;
}

} // namespace orlentis
