#include "CameraVideo/VectorWidth.h"

namespace orlentis {

VectorWidth widestVectorWidth()
{
#if defined(__x86_64__)
    static const VectorWidth widest = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return VectorWidth::avx2;
        return __builtin_cpu_supports("ssse3") ? VectorWidth::ssse3 : VectorWidth::none;
    }();
    return widest;
#else
    return VectorWidth::none;
#endif
}

} // namespace orlentis
