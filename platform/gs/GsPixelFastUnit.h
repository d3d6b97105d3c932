// One unit of the fast path's row functions: GS_FAST_UNIT names its entry, GS_FAST_LINEAR (1 or
// 0) chooses bilinear textures or nearest texels and none, GS_FAST_WIDE the AVX2 loops.
#include "platform/gs/GsPixelRow.h"

#if defined(__SSE2__) && (!defined(GS_FAST_WIDE) || defined(GS_FAST_AVX2))
#if defined(GS_FAST_WIDE)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#endif

namespace {
namespace unit {
#include "platform/gs/GsPixelFast.h"
}
} // namespace

GsFastFunc *GS_FAST_UNIT(int filter, bool repeat, bool persp, bool blend, int zbits) {
    using namespace unit;
#if GS_FAST_LINEAR
    (void)filter;
    return PickTex<2>(repeat, persp, blend, zbits);
#else
    return filter == 1 ? PickTex<1>(repeat, persp, blend, zbits) : Pick<0, true, false>(blend, zbits);
#endif
}

#if defined(GS_FAST_WIDE)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
#endif
