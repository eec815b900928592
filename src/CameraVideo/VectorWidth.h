#pragma once

namespace orlentis {

// The widest vector instructions a pixel loop may use. The build targets plain x86-64, so wider
// paths are chosen at run time from what the processor has; a narrower width runs the same sums
// (tests compare each path's samples with the plain loop's).
enum class VectorWidth { none, ssse3, avx2 };

// The widest this processor runs.
VectorWidth widestVectorWidth();

} // namespace orlentis
