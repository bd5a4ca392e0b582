// The AVX2 kernels: eight pixels (or four scaled columns) a step. Each function carries the target itself, so nothing
// of this file reaches a processor without AVX2 unless the caller has checked simd::hasAvx2.
#include "render/kernels/kernels.h"

#if defined(LUMIVANE_X86_DISPATCH)

#include <algorithm>
#include <cstring>

// Turns AVX2 on for one function at a time, so the helpers carry it as well as the kernels: an
// intrinsic can only be inlined into a function whose target allows it. The kernels built on those
// helpers load whole groups of pixels, widen the channels to 16 bits, weight them, and pack them
// back to bytes. Each kernel returns the index of the first pixel it left undone, and the caller
// carries on from there.
#define LUMIVANE_AVX2 __attribute__((target("avx2")))

namespace kernels::avx2 {

namespace {

// The pixel pairs of four columns (each column's source pixel and the next), from row.
LUMIVANE_AVX2 inline __m256i pairsOf(const quint32 *row, const int *from)
{
    // Reads from[k] and the pixel after it, so from[k] + 1 must be readable in row. The copy
    // through memcpy keeps the eight-byte read legal at any pixel address.
    qint64 pair[4];
    for (int k = 0; k < 4; ++k)
        std::memcpy(&pair[k], row + from[k], 8);
    return _mm256_setr_epi64x(pair[0], pair[1], pair[2], pair[3]);
}

// pairsOf for a group within eight pixels, which row holds from the group's first on.
LUMIVANE_AVX2 inline __m256i nearPairs(const quint32 *row, const scaler::Columns::Group &group)
{
    // Always reads eight pixels from group.first, however few the group uses, so the caller checks
    // the room first. The aligned load needs group.pairs on a 32-byte boundary.
    return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + group.first)),
                                       _mm256_load_si256(reinterpret_cast<const __m256i *>(group.pairs)));
}

// pairsOf for a group within sixteen pixels, which row holds from the group's first on.
LUMIVANE_AVX2 inline __m256i widePairs(const quint32 *row, const scaler::Columns::Group &group)
{
    const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i *>(group.pairs));
    // The permutation looks only at the low three bits of an index, so both halves are permuted
    // with the same lanes and the blend then picks by the whole index. Index 11 fetches pixel 3 of
    // low and pixel 3 of high; as 11 > 7, the one from high is kept, which is pixel 11 of the
    // group.
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + group.first));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + group.first + 8));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, lanes), _mm256_permutevar8x32_epi32(high, lanes),
                              _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(7)));
}

// Four columns (group g) of one row mixed across, as 16-bit channels; whole loads only where the row holds them.
LUMIVANE_AVX2 inline __m256i acrossGroup(const quint32 *row, const scaler::Columns &cols, int g, __m256i forced,
                                         bool padded)
{
    // Puts the same channel of a column's two pixels side by side, which is what maddubs needs to
    // multiply both by their weights and add them into one 16-bit sum. The weights are its signed
    // operand, so a weight byte above 127 would count as negative.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                                3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const scaler::Columns::Group &group = cols.groups[size_t(g)];
    // How many pixels may be read from group.first on. A padded row has eight to spare past the
    // span; otherwise the row ends at sourceWidth. With a width of 1920 and a group starting at
    // 1915 only five are left, so even a narrow group goes through pairsOf instead of reading past
    // the end.
    const int room = padded ? group.span + 8 : cols.sourceWidth - group.first;
    const __m256i pairs = group.span <= 8 && room >= 8     ? nearPairs(row, group)
                          : group.span <= 16 && room >= 16 ? widePairs(row, group)
                                                           : pairsOf(row, cols.from.data() + 4 * g);
    const __m256i weights = _mm256_load_si256(reinterpret_cast<const __m256i *>(group.weights));
    const __m256i sums = _mm256_maddubs_epi16(_mm256_shuffle_epi8(_mm256_or_si256(pairs, forced), interleave), weights);
    return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(pixelmath::kColumnSteps / 2)),
                             pixelmath::kColumnShift);
}

LUMIVANE_AVX2 inline void storeFour(quint32 *out, __m256i mixed)
{
    // Packing works within each 128-bit half, leaving pixels 0 and 1 in the first quadword and 2
    // and 3 in the third. The permutation 0x08 brings those two together in the low half, the only
    // part stored.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(mixed, mixed), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
}

// s * a / 255 + d * b / 255 per 16-bit channel (a + b = 255), rounded as interpolate255 rounds.
LUMIVANE_AVX2 inline __m256i mix255(__m256i s, __m256i d, __m256i a, __m256i b, __m256i half)
{
    // With a + b = 255 the sum is at most 65025, and the two additions below bring it to 65407 at
    // most, so unsigned 16 bits hold it. For s = 131, d = 129, a = 64, b = 191: 33023 + 128 + 128
    // = 33279, and the shift gives 129. Adding half before taking the shifted part, as land does,
    // would give 130, so the two orders are not interchangeable.
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, b));
    t = _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), half);
    return _mm256_srli_epi16(t, 8);
}

// lo and hi (16-bit channels of a premultiplied source) laid over dst in source-over, or added.
LUMIVANE_AVX2 inline __m256i land(__m256i dst, __m256i lo, __m256i hi, bool plus)
{
    if (plus)
        return _mm256_adds_epu8(dst, _mm256_packus_epi16(lo, hi));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(128);
    // Spreads each pixel's alpha, its fourth channel, over all four of its channels and takes it
    // from 255: the share of dst that stays. A source alpha of 128 leaves 127, so a dst channel of
    // 200 becomes 25400 / 255, rounded to 100.
    const __m256i alo = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lo, 0xff), 0xff));
    const __m256i ahi = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(hi, 0xff), 0xff));
    __m256i dlo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), alo), half);
    __m256i dhi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), ahi), half);
    dlo = _mm256_srli_epi16(_mm256_add_epi16(dlo, _mm256_srli_epi16(dlo, 8)), 8);
    dhi = _mm256_srli_epi16(_mm256_add_epi16(dhi, _mm256_srli_epi16(dhi, 8)), 8);
    // Unpacking and packing both work within 128-bit halves, so the pixels return to the order
    // they had in dst. Premultiplied channels do not exceed their alpha, which keeps these sums
    // within a byte; the pack clamps anything above.
    return _mm256_packus_epi16(_mm256_add_epi16(lo, dlo), _mm256_add_epi16(hi, dhi));
}

// Eight pixels of a and b mixed down with weights wa and wb, as 16-bit channels.
LUMIVANE_AVX2 inline void mixDown(__m256i pa, __m256i pb, __m256i wa, __m256i wb, __m256i *lo, __m256i *hi)
{
    // The weights must add up to 256, which keeps the sum within 255 * 256 = 65280. The shift
    // drops the fraction without rounding: 100 and 200 with weights 192 and 64 give 32000 / 256 =
    // 125.
    const __m256i zero = _mm256_setzero_si256();
    *lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(pa, zero), wa),
                                             _mm256_mullo_epi16(_mm256_unpacklo_epi8(pb, zero), wb)),
                            8);
    *hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(pa, zero), wa),
                                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(pb, zero), wb)),
                            8);
}

} // namespace

// Lays one colour over line from x towards x1, each pixel scaled by its weight in w, which is
// indexed like line. colour128 holds the colour's channels as 16-bit values for two pixels,
// premultiplied for source-over. Stops when fewer than eight pixels remain and returns where.
LUMIVANE_AVX2 int blendSpan(quint32 *line, const float *w, int x, int x1, __m128i colour128, bool plus,
                            quint32 alphaMask)
{
    const __m256i colour = _mm256_broadcastsi128_si256(colour128);
    const __m256i mask = _mm256_set1_epi32(int(alphaMask));
    const __m256 scale = _mm256_set1_ps(256.0f);
    const __m256 none = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    for (; x + 8 <= x1; x += 8) {
        // A group without a positive weight is left wholly untouched, so alphaMask is not applied
        // to it either.
        const __m256 k = _mm256_loadu_ps(w + x);
        if (_mm256_movemask_ps(_mm256_cmp_ps(k, none, _CMP_GT_OQ)) == 0)
            continue;
        // The order of the operands matters: max returns its second one when a weight is not a
        // number, so such a weight counts as 0. Weights then run from 0 to 256, and 1 keeps the
        // colour exact: 200 * 256 / 256 is 200, while a weight of 0.5 gives 100.
        const __m256i k32 = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(k, none), one), scale));
        const __m256i k16 = _mm256_packs_epi32(k32, k32);
        // Doubling twice gives each weight to all four channels of its pixel, in the same split
        // into lo and hi that land uses when it unpacks dst.
        const __m256i pairs = _mm256_unpacklo_epi16(k16, k16);
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(colour, _mm256_unpacklo_epi32(pairs, pairs)), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(colour, _mm256_unpackhi_epi32(pairs, pairs)), 8);
        __m256i *target = reinterpret_cast<__m256i *>(line + x);
        _mm256_storeu_si256(target, _mm256_or_si256(land(_mm256_loadu_si256(target), lo, hi, plus), mask));
    }
    return x;
}

// Mixes rows a and b with f of 256 parts from b, then copies, adds or lays the result over line as
// landing says. f must lie in 0 to 256. Returns the count done, a multiple of eight.
LUMIVANE_AVX2 int verticalBlend(quint32 *line, const quint32 *a, const quint32 *b, int n, quint32 f,
                                const Landing &landing)
{
    const __m256i wb = _mm256_set1_epi16(short(f));
    const __m256i wa = _mm256_set1_epi16(short(256 - f));
    const __m256i op = _mm256_set1_epi16(short(landing.opacity));
    const __m256i mask = _mm256_set1_epi32(int(landing.alphaMask));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
        __m256i *target = reinterpret_cast<__m256i *>(line + i);
        // Wholly empty source pixels change nothing when added or laid over, so the group is
        // skipped. A copy must still write them, or the old pixels would stay.
        if (!landing.copy && _mm256_testz_si256(_mm256_or_si256(pa, pb), _mm256_or_si256(pa, pb)))
            continue;
        __m256i lo, hi;
        mixDown(pa, pb, wa, wb, &lo, &hi);
        if (landing.copy) {
            _mm256_storeu_si256(target, _mm256_or_si256(_mm256_packus_epi16(lo, hi), mask));
            continue;
        }
        // An opacity of 256 is full and needs no scaling. Alpha is scaled with the colours, so the
        // pixels stay premultiplied. A copy has already stored its result by now and takes no
        // account of opacity.
        if (landing.opacity < 256) {
            lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, op), 8);
            hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, op), 8);
        }
        _mm256_storeu_si256(target, _mm256_or_si256(land(_mm256_loadu_si256(target), lo, hi, landing.plus), mask));
    }
    return i;
}

// The same downward mix as verticalBlend, with nothing laid over and no alpha forced: out simply
// receives the mixed row.
LUMIVANE_AVX2 int mixRows(quint32 *out, const quint32 *a, const quint32 *b, int n, quint32 f)
{
    const __m256i wb = _mm256_set1_epi16(short(f));
    const __m256i wa = _mm256_set1_epi16(short(256 - f));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i lo, hi;
        mixDown(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i)), wa, wb, &lo, &hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

// Scales columns i to end of one row in whole groups of four. The work starts at group i / 4, so i
// should be a multiple of four, or the earlier columns of that group are written again. From i = 8
// to end = 14 it does columns 8 to 11 and returns 12.
LUMIVANE_AVX2 int across(const quint32 *src, quint32 alpha, const scaler::Columns &cols, int i, int end, quint32 *out,
                         bool padded)
{
    if (padded && alpha == 0) {
        // The zones' rows, mixed down first: one load and one lane permutation fetch a near group, as the row has
        // eight pixels to spare past any group's span.
        const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2,
                                                    6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
        // The same rounding as in acrossGroup, so with alpha at 0 both paths give the same pixels.
        const __m256i round = _mm256_set1_epi16(pixelmath::kColumnSteps / 2);
        for (int g = i / 4; g < end / 4; ++g) {
            const scaler::Columns::Group &group = cols.groups[size_t(g)];
            const __m256i pairs = group.span <= 8 ? nearPairs(src, group) : pairsOf(src, cols.from.data() + 4 * g);
            const __m256i sums =
                _mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, interleave),
                                     _mm256_load_si256(reinterpret_cast<const __m256i *>(group.weights)));
            storeFour(out + 4 * g, _mm256_srli_epi16(_mm256_add_epi16(sums, round), pixelmath::kColumnShift));
        }
        return std::max(i, end / 4 * 4);
    }
    // Set in both source pixels before they are weighted: 0xff000000 makes them count as opaque,
    // and 0 leaves their own alpha.
    const __m256i forced = _mm256_set1_epi32(int(alpha));
    for (int g = i / 4; g < end / 4; ++g)
        storeFour(out + 4 * g, acrossGroup(src, cols, g, forced, padded));
    // Never goes back before i: when the range holds no whole group, as from 13 to 14, end / 4 * 4
    // is 12 and i is returned instead.
    return std::max(i, end / 4 * 4);
}

// Scales both rows across first and then mixes them down with f of 256 parts from b, without an
// intermediate row. Padding is not assumed, so groups near the right end are fetched pair by pair.
LUMIVANE_AVX2 int acrossBoth(const quint32 *a, const quint32 *b, const scaler::Columns &cols, int i, int end, quint32 f,
                             quint32 *out)
{
    const __m256i none = _mm256_setzero_si256();
    const __m256i wb = _mm256_set1_epi16(short(f));
    const __m256i wa = _mm256_set1_epi16(short(256 - f));
    for (int g = i / 4; g < end / 4; ++g) {
        const __m256i top = acrossGroup(a, cols, g, none, false);
        const __m256i bottom = acrossGroup(b, cols, g, none, false);
        storeFour(out + 4 * g,
                  _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(top, wa), _mm256_mullo_epi16(bottom, wb)), 8));
    }
    return std::max(i, end / 4 * 4);
}

// Mixes pixels into line with one weight for the whole row, alpha of 255 parts, from 0 to 255. The
// pixels' own alpha is mixed like any other channel and does not decide how much of line shows
// through.
LUMIVANE_AVX2 int mixOver(quint32 *line, const quint32 *pixels, int n, quint32 alpha, quint32 alphaMask)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_set1_epi16(short(alpha));
    const __m256i b = _mm256_set1_epi16(short(255 - alpha));
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i mask = _mm256_set1_epi32(int(alphaMask));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pixels + i));
        __m256i *target = reinterpret_cast<__m256i *>(line + i);
        const __m256i d = _mm256_loadu_si256(target);
        const __m256i lo = mix255(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), a, b, half);
        const __m256i hi = mix255(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), a, b, half);
        _mm256_storeu_si256(target, _mm256_or_si256(_mm256_packus_epi16(lo, hi), mask));
    }
    return i;
}

namespace {

// x * a / 255 per 16-bit channel, rounded as the raster engine's byte multiply rounds.
LUMIVANE_AVX2 inline __m256i byteMulWide(__m256i x, __m256i a, __m256i half)
{
    const __m256i t = _mm256_mullo_epi16(x, a);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), half), 8);
}

} // namespace

namespace {

// Eight pixels from dst blended with coverage cov, from what the target holds now.
LUMIVANE_AVX2 inline __m256i blendEight(const quint32 *dst, const uchar *cov, __m256i c, __m256i solid, bool opaque)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i full = _mm256_set1_epi16(255);
    // Compared as one 64-bit number, eight coverage bytes of 255 are -1, so a single test finds a
    // wholly covered group.
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(cov));
    // Wholly covered in an opaque colour: the colour itself, as the arithmetic gives.
    if (opaque && _mm_cvtsi128_si64(bytes) == -1)
        return solid;
    // Each pixel's coverage in all four of its bytes, then in 16-bit channels in the order unpacking gives.
    const __m256i a = _mm256_mullo_epi32(_mm256_cvtepu8_epi32(bytes), _mm256_set1_epi32(0x01010101));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst));
    __m256i out[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i a16 = h ? _mm256_unpackhi_epi8(a, zero) : _mm256_unpacklo_epi8(a, zero);
        const __m256i d16 = h ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
        // The colour is scaled by coverage first, and the alpha left after that decides how much
        // of d stays. An opaque channel of 255 at coverage 128 gives 128; over a d of 100 there
        // remains 100 * 127 / 255, rounded to 50, for a total of 178.
        const __m256i s = byteMulWide(c, a16, half);
        const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
        out[h] = _mm256_add_epi16(s, byteMulWide(d16, _mm256_sub_epi16(full, alpha), half));
    }
    return _mm256_packus_epi16(out[0], out[1]);
}

} // namespace

// Fills n pixels with a premultiplied colour through a row of coverage bytes. It does either
// everything or, below eight pixels, nothing, and returns n or 0 accordingly.
LUMIVANE_AVX2 int blendSolid(quint32 *dst, const uchar *cov, int n, quint32 color)
{
    if (n < 8)
        return 0;
    const __m256i c = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(color)), _mm256_setzero_si256());
    const __m256i solid = _mm256_set1_epi32(int(color));
    const bool opaque = (color >> 24) == 255;
    // As the four-wide kernel: a ragged end is the last eight pixels, worked out first and stored last.
    const bool overlap = n % 8 != 0;
    // Must be read before the loop writes: for n = 20 this covers pixels 12 to 19, and the loop
    // also blends 12 to 15. Worked out afterwards, those four would take the colour twice; stored
    // last, they get the single blend of what dst held at the start.
    const __m256i last = overlap ? blendEight(dst + n - 8, cov + n - 8, c, solid, opaque) : _mm256_setzero_si256();
    for (int i = 0; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), blendEight(dst + i, cov + i, c, solid, opaque));
    if (overlap)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + n - 8), last);
    return n;
}

} // namespace kernels::avx2

#endif
