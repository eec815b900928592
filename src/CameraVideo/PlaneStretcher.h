#pragma once

#include <cstdint>
#include <vector>

namespace orlentis {

// Where a plane's samples sit, in quarters of a source sample each way, against centre on centre.
struct PlaneStretchOffset {
    int across = 0;
    int down = 0;
    bool operator==(const PlaneStretchOffset&) const = default;
};

// Enlarges one 8-bit plane, or shrinks it a little, by bilinear interpolation: each output sample
// lies between the two nearest source samples each way, weighted by its distance to them (in
// 1/64ths). Centre on centre, or moved by an offset each way (in quarters of a source sample: where
// a chroma plane's samples sit beside the luma samples they belong to). Across first, each source
// row once, then down between two such rows. Keeps its weights between calls of the same geometry;
// use one stretcher per plane and thread.
class PlaneStretcher {
public:
    // Down to this share of the source each way, an output sample's area mean is near the linear
    // interpolation at its centre; further down, samples between would be skipped (aliasing).
    static constexpr int kShrinkNumerator = 4;
    static constexpr int kShrinkDenominator = 5;

    // Whether `source` samples scale to `target` here: enlarged, or shrunk to no less than 4/5.
    static bool canStretch(int source, int target);

    using Offset = PlaneStretchOffset;

    // False when a dimension cannot scale here; nothing is written then.
    bool stretch(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight, std::uint8_t* target,
                 int targetStride, int targetWidth, int targetHeight, Offset offset = {});

private:
    // Per output sample the nearer-left source sample and the weight of the one after it.
    struct Axis {
        int source = 0;
        int target = 0;
        int offset = 0;
        std::vector<int> first;
        std::vector<std::uint8_t> weight;
    };
    static void build(Axis& axis, int source, int target, int offset);
    void buildBlocks();
    void across(const std::uint8_t* source, std::uint8_t* out) const;

    Axis m_across;
    Axis m_down;
    // Eight outputs across at a time from 16 source bytes: where they start, which byte pairs
    // each output takes and their weights. Blocks whose bytes would run past the row are left
    // to the plain loop.
    std::vector<int> m_blockStart;
    std::vector<std::uint8_t> m_blockPairs;
    std::vector<std::uint8_t> m_blockWeights;
    int m_blocks = 0;
    // Two source rows stretched across, by the parity of their row.
    std::vector<std::uint8_t> m_rows[2];
    int m_rowOf[2] = {-1, -1};
};

} // namespace orlentis
