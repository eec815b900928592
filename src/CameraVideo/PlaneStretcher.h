#pragma once

#include <cstdint>
#include <vector>

namespace orlentis {

// Enlarges one 8-bit plane by bilinear interpolation, centre on centre: each output sample lies
// between the two nearest source samples each way, weighted by its distance to them (in 1/64ths).
// Across first, each source row once, then down between two such rows. Keeps its weights between
// calls of the same geometry; use one stretcher per plane and thread.
class PlaneStretcher {
public:
    // Whether `source` samples enlarge to `target` here (neither fewer nor none).
    static bool canStretch(int source, int target);

    // False when a dimension cannot enlarge here; nothing is written then.
    bool stretch(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight, std::uint8_t* target,
                 int targetStride, int targetWidth, int targetHeight);

private:
    // Per output sample the nearer-left source sample and the weight of the one after it.
    struct Axis {
        int source = 0;
        int target = 0;
        std::vector<int> first;
        std::vector<std::uint8_t> weight;
    };
    static void build(Axis& axis, int source, int target);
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
