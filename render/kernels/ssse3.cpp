// The SSSE3 kernel: the scaler's columns four at a time with byte shuffles and byte multiplies, as the AVX2 one does
// eight columns' worth of bytes. It carries its target itself; callers check simd::hasSsse3.
#include "render/kernels/kernels.h"

#if defined(LUMIVANE_X86_DISPATCH)

#include <cstring>

namespace kernels::ssse3 {

__attribute__((target("ssse3"))) int across(const quint32 *src, quint32 alpha, const scaler::Columns &cols, int i,
                                            int end, quint32 *out)
{
    // The pixel pairs of two columns, their bytes interleaved pair by pair.
    const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i forced = _mm_set1_epi32(int(alpha));
    const __m128i round = _mm_set1_epi16(pixelmath::kColumnSteps / 2);
    for (; i + 4 <= end; i += 4) {
        const int *f = cols.from.data() + i;
        const scaler::Columns::Group &group = cols.groups[size_t(i) / 4];
        qint64 pair[4];
        for (int k = 0; k < 4; ++k)
            std::memcpy(&pair[k], src + f[k], 8);
        const __m128i first = _mm_or_si128(_mm_set_epi64x(pair[1], pair[0]), forced);
        const __m128i second = _mm_or_si128(_mm_set_epi64x(pair[3], pair[2]), forced);
        const __m128i *weights = reinterpret_cast<const __m128i *>(group.weights);
        const __m128i lo = _mm_maddubs_epi16(_mm_shuffle_epi8(first, interleave), _mm_load_si128(weights));
        const __m128i hi = _mm_maddubs_epi16(_mm_shuffle_epi8(second, interleave), _mm_load_si128(weights + 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(lo, round), pixelmath::kColumnShift),
                                          _mm_srli_epi16(_mm_add_epi16(hi, round), pixelmath::kColumnShift)));
    }
    return i;
}

} // namespace kernels::ssse3

#endif
