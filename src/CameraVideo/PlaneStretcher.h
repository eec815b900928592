#pragma once

#include "CameraVideo/VectorWidth.h"

#include <cstdint>
#include <vector>

namespace orlentis {

// Where a plane's samples sit, in quarters of a source sample each way, against centre on centre.
struct PlaneStretchOffset {
    int across = 0;
    int down = 0;
    bool operator==(const PlaneStretchOffset&) const = default;
};

// Enlarges one 8-bit plane, or shrinks it a little, by cubic convolution (Catmull-Rom): each output
// sample from the four nearest source samples each way, weighted by its distance to them (in
// 1/64ths); as sharp as a lanczos filter to the eye, without its wider rings, and a linear
// interpolation's blur of edges gone. Centre on centre, or moved by an offset each way (in quarters
// of a source sample: where a chroma plane's samples sit beside the luma samples they belong to).
// Across first, each source row once, then down between four such rows. Keeps its weights between
// calls of the same geometry; use one stretcher per plane and thread.
class PlaneStretcher {
public:
    explicit PlaneStretcher(VectorWidth vectors = widestVectorWidth());

    // Down to this share of the source each way the filter needs no wider footprint; further down,
    // samples between would be skipped (aliasing).
    static constexpr int kShrinkNumerator = 4;
    static constexpr int kShrinkDenominator = 5;
    static constexpr int kTaps = 4;

    // Whether `source` samples scale to `target` here: enlarged, or shrunk to no less than 4/5.
    static bool canStretch(int source, int target);

    using Offset = PlaneStretchOffset;

    // False when a dimension cannot scale here; nothing is written then.
    bool stretch(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight, std::uint8_t* target,
                 int targetStride, int targetWidth, int targetHeight, Offset offset = {});

    // Row by row, for a caller that uses each row at once (the converter turns it into RGB while it
    // is in cache, so the stretched plane is never written whole): `begin` once a picture, then
    // `row` for the output rows, in ascending order. The source stays the caller's until the last row.
    bool begin(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight, int targetWidth,
               int targetHeight, Offset offset = {});
    void row(int y, std::uint8_t* out);

private:
    // Per output sample its first source sample (the one before the nearer-left, which may lie
    // before the picture) and the weights of four in a row, signed, summing to 64.
    struct Axis {
        int source = 0;
        int target = 0;
        int offset = 0;
        std::vector<int> first;
        std::vector<std::int8_t> weights;
    };
    static void build(Axis& axis, int source, int target, int offset);
    void buildBlocks();
    void across(const std::uint8_t* source, std::uint8_t* out) const;

    Axis m_across;
    Axis m_down;
    // Eight outputs across at a time from 16 source bytes: where they start, which four bytes
    // each output takes and their weights. The blocks whose 16 bytes would pass the row's end
    // (the edge blocks, after the others) read a copy of its last 32 samples, from `m_edgeFrom`.
    std::vector<int> m_blockStart;
    std::vector<std::uint8_t> m_blockTaps;
    std::vector<std::int8_t> m_blockWeights;
    int m_blocks = 0;
    int m_edgeBlocks = 0;
    int m_edgeFrom = 0;
    // Four source rows stretched across, by their row modulo four.
    std::vector<std::uint8_t> m_rows[kTaps];
    int m_rowOf[kTaps] = {-1, -1, -1, -1};
    VectorWidth m_vectors;
    const std::uint8_t* m_source = nullptr;
    int m_sourceStride = 0;
};

} // namespace orlentis
