#include "render/simd.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace simd {

namespace {

constexpr const char *kNames[] = {"plain", "sse2", "ssse3", "avx2"};

Set processorSet()
{
#if defined(LUMIVANE_X86_DISPATCH)
    if (__builtin_cpu_supports("avx2"))
        return Set::Avx2;
    if (__builtin_cpu_supports("ssse3"))
        return Set::Ssse3;
    return Set::Sse2;
#elif defined(LUMIVANE_SSE2)
    return Set::Sse2;
#else
    return Set::Plain;
#endif
}

// The set in use, first the processor's capped by the environment. A cap the processor cannot honour is said once
// (the test runs of a set a processor lacks are told apart by it).
std::atomic<int> &current()
{
    static std::atomic<int> set = [] {
        Set capped = supported();
        const char *value = std::getenv("LUMIVANE_ISA");
        Set asked;
        if (value && *value && !fromName(value, &asked))
            qWarning("LUMIVANE_ISA=%s: unknown instruction set (plain, sse2, ssse3, avx2); %s in use", value,
                     name(capped));
        else if (value && *value && asked > capped)
            qWarning("LUMIVANE_ISA=%s: not on this processor; %s in use", value, name(capped));
        else if (value && *value)
            capped = asked;
        return int(capped);
    }();
    return set;
}

} // namespace

Set supported()
{
    static const Set set = processorSet();
    return set;
}

Set active()
{
    return Set(current().load(std::memory_order_relaxed));
}

void setCap(Set cap)
{
    current().store(int(std::min(cap, supported())), std::memory_order_relaxed);
}

const char *name(Set set)
{
    return kNames[int(set)];
}

bool fromName(const char *name, Set *set)
{
    for (int i = 0; i < int(std::size(kNames)); ++i) {
        if (std::strcmp(name, kNames[i]) == 0) {
            *set = Set(i);
            return true;
        }
    }
    return false;
}

} // namespace simd
