#pragma once

// The wide pixel kernels of the render path: compiled for x86-64 with GCC or Clang and chosen at run time on
// processors that have the instructions; everywhere else the plain loops run.

#if defined(__SSE2__) || defined(_M_X64)
#define LUMIVANE_SSE2 1
#include <emmintrin.h>
#endif
#if defined(LUMIVANE_SSE2) && (defined(__GNUC__) || defined(__clang__))
#define LUMIVANE_X86_DISPATCH 1
#include <immintrin.h>

namespace simd {

inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

inline bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

} // namespace simd
#endif
