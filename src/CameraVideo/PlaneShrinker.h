#pragma once

#include "CameraVideo/PlaneStretcher.h"
#include "CameraVideo/VectorWidth.h"

#include <cstdint>
#include <vector>

namespace orlentis {

// Shrinks one 8-bit plane by area averaging: each output sample is the mean of the source area it
// covers, weighted by how much of each source sample lies inside. Up to 3 source samples per output
// sample each way (a ratio of at most 3), in one pass over the source: vertically, then across.
// Keeps its weights between calls of the same geometry; use one shrinker per plane and thread.
class PlaneShrinker {
public:
    static constexpr int kMaximumRatio = 3;

    explicit PlaneShrinker(VectorWidth vectors = widestVectorWidth());

    // Whether `source` samples shrink to `target` here (1 <= source / target <= kMaximumRatio).
    static bool canShrink(int source, int target);

    // False when a dimension cannot shrink here; nothing is written then.
    bool shrink(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight, std::uint8_t* target,
                int targetStride, int targetWidth, int targetHeight, PlaneStretchOffset offset = {});

private:
    // Per output sample the first source sample and four weights (in 1/16384ths, summing to
    // one, zero past the covered ones), so each output is one multiply-add over four samples.
    struct Filter {
        int source = 0;
        int target = 0;
        int offset = 0;
        std::vector<int> first;
        std::vector<std::int16_t> weights;
        // The most samples any output covers; at two (a ratio up to about 1.5 often is), the
        // weights again two to an output, for a path with half the work.
        int taps = 0;
        std::vector<std::int16_t> pairs;
        // For the wide pass across, per eight outputs (in the order it takes them) and pair of taps
        // (one pair at two taps): the byte shuffle placing each output's samples from its lane's
        // load, and the weights in that order. `sources` is the loads of 8 samples a lane needs (0:
        // no wide pass).
        std::vector<std::int8_t> shuffles;
        std::vector<std::int16_t> laned;
        int sources = 0;
    };
    static void build(Filter& filter, int source, int target, int offset, bool wide);

    Filter m_across;
    Filter m_down;
    std::vector<std::int16_t> m_row;
    // Three rows of sums across, for the two-from-three path.
    std::vector<std::uint16_t> m_sums;
    VectorWidth m_vectors;
};

} // namespace orlentis
