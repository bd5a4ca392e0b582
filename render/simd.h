#pragma once

// The wide pixel kernels of the render path: compiled for x86-64 with GCC or Clang (render/kernels/, one file per
// instruction set) and chosen at run time on processors that have the instructions; everywhere else the plain loops
// run. The set in use can be capped below what the processor has, so the kernels an older processor runs are tested
// on a newer one: every set gives the same pixels.

#if defined(__SSE2__) || defined(_M_X64)
#define LUMIVANE_SSE2 1
#include <emmintrin.h>
#endif
#if defined(LUMIVANE_SSE2) && (defined(__GNUC__) || defined(__clang__))
#define LUMIVANE_X86_DISPATCH 1
#include <immintrin.h>
#endif

namespace simd {

// Each set includes the ones before it.
enum class Set { Plain, Sse2, Ssse3, Avx2 };

// The widest set this build and processor can run.
Set supported();
// The set the kernels use: supported(), capped by the environment variable LUMIVANE_ISA ("plain", "sse2", "ssse3"
// or "avx2", read once) or by setCap.
Set active();
// Caps the set in use at cap (never above supported()); set between frames, as tests do to compare the sets.
void setCap(Set cap);

// The name LUMIVANE_ISA gives set, and the set of a name (false for an unknown name).
const char *name(Set set);
bool fromName(const char *name, Set *set);

inline bool hasSse2()
{
    return active() >= Set::Sse2;
}

inline bool hasSsse3()
{
    return active() >= Set::Ssse3;
}

inline bool hasAvx2()
{
    return active() >= Set::Avx2;
}

} // namespace simd
