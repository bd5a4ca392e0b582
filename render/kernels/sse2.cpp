// The SSE2 kernels: four pixels (or four scaled columns) a step. SSE2 is part of x86-64, so these need no target of
// their own; they run unless the set in use is capped to the plain loops.
#include "render/kernels/kernels.h"

#if defined(LUMIVANE_SSE2)

#include <cstring>

namespace kernels::sse2 {

namespace {

// lo and hi (16-bit channels of a premultiplied source) laid over dst in source-over, or added.
inline __m128i land(__m128i dst, __m128i lo, __m128i hi, bool plus)
{
    // Saturating addition clamps each byte at 255, the alpha byte included; the source's alpha is
    // not used to dim dst here.
    if (plus)
        return _mm_adds_epu8(dst, _mm_packus_epi16(lo, hi));
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    // Shuffle control 0xff copies lane 3 of each pixel, its alpha, over all four of its lanes, so
    // every channel of dst is weighted by 255 minus the source's alpha.
    const __m128i alo = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0xff), 0xff));
    const __m128i ahi = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0xff), 0xff));
    __m128i dlo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), alo), half);
    __m128i dhi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), ahi), half);
    // Adding the high byte before the last shift divides by 255 with rounding. For dst 200 under
    // alpha 128: 200 * 127 + 128 = 25528, plus 99 is 25627, and >> 8 gives 100. The largest sum,
    // 65407, still fits an unsigned 16-bit lane, so the shifts must be logical ones.
    dlo = _mm_srli_epi16(_mm_add_epi16(dlo, _mm_srli_epi16(dlo, 8)), 8);
    dhi = _mm_srli_epi16(_mm_add_epi16(dhi, _mm_srli_epi16(dhi, 8)), 8);
    return _mm_packus_epi16(_mm_add_epi16(lo, dlo), _mm_add_epi16(hi, dhi));
}

// Two pixels' channels as 16-bit lanes mixed: a * (256 - f) + b * f, over 256.
inline __m128i mix16(__m128i a, __m128i b, __m128i wa, __m128i wb)
{
    // The weights add up to 256, so the sum is at most 255 * 256 = 65280 and does not overflow the
    // lane. The result is truncated: 10 and 11 at f = 128 give 2688 >> 8 = 10.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), 8);
}

} // namespace

int blendSpan(quint32 *line, const float *w, int x, int x1, __m128i colour, bool plus, quint32 alphaMask)
{
    const __m128i mask = _mm_set1_epi32(int(alphaMask));
    const __m128 scale = _mm_set1_ps(256.0f);
    const __m128 none = _mm_setzero_ps();
    for (; x + 4 <= x1; x += 4) {
        const __m128 k = _mm_loadu_ps(w + x);
        // A group with no weight above zero is left untouched, so alphaMask is not ORed into it
        // either.
        if (_mm_movemask_ps(_mm_cmpgt_ps(k, none)) == 0)
            continue;
        // Weights become 0..256 rather than 0..255, so that full weight returns the colour exactly
        // after the >> 8. A weight of 0.5 becomes 128 and takes a channel of 200 to 100.
        const __m128i k32 = _mm_cvtps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(k, none), _mm_set1_ps(1.0f)), scale));
        const __m128i k16 = _mm_packs_epi32(k32, k32);
        // Doubling the 16-bit weights here and the 32-bit pairs below repeats each pixel's weight
        // over its four channel lanes.
        const __m128i pairs = _mm_unpacklo_epi16(k16, k16);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(colour, _mm_unpacklo_epi32(pairs, pairs)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(colour, _mm_unpackhi_epi32(pairs, pairs)), 8);
        __m128i *target = reinterpret_cast<__m128i *>(line + x);
        _mm_storeu_si128(target, _mm_or_si128(land(_mm_loadu_si128(target), lo, hi, plus), mask));
    }
    // Up to three pixels are left for the caller; with fewer than four to do, x comes back
    // unchanged.
    return x;
}

int pieceCoverage(const Piece &s, float reach, float py, int x0, int x1, float *cov)
{
    const float qy = py - s.ay;
    const __m128 vdx = _mm_set1_ps(s.dx), vdy = _mm_set1_ps(s.dy), inv = _mm_set1_ps(s.invLen2);
    const __m128 vqy = _mm_set1_ps(qy), vreach = _mm_set1_ps(reach);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), step = _mm_set1_ps(4.0f);
    // Positions are taken relative to the piece's start and at pixel centres, hence the half.
    const float start = float(x0) + 0.5f - s.ax;
    __m128 qx = _mm_add_ps(_mm_set1_ps(start), _mm_set_ps(3, 2, 1, 0));
    const __m128 qyDy = _mm_mul_ps(vqy, vdy);
    for (; x0 + 4 <= x1; x0 += 4) {
        // t is the nearest point along the piece, 0 at its start and 1 at its end. Clamping it is
        // what rounds the ends: beyond them the distance is measured to the end point itself. A
        // point has invLen2 = 0, so t stays 0 and the shape is a disc.
        const __m128 t = _mm_min_ps(one, _mm_max_ps(zero, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(qx, vdx), qyDy), inv)));
        const __m128 ex = _mm_sub_ps(qx, _mm_mul_ps(t, vdx));
        const __m128 ey = _mm_sub_ps(vqy, _mm_mul_ps(t, vdy));
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)));
        // The edge is a ramp one pixel wide: with reach 3, a distance of 2 or less gives 1, 2.25
        // gives 0.75, and 3 or more gives 0.
        const __m128 k = _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(vreach, d)));
        // Keeping the maximum stops joined pieces from adding up where they overlap. The old
        // values are read, so cov must hold valid coverage before the first piece.
        _mm_storeu_ps(cov + x0, _mm_max_ps(_mm_loadu_ps(cov + x0), k));
        qx = _mm_add_ps(qx, step);
    }
    return x0;
}

int verticalBlend(quint32 *line, const quint32 *a, const quint32 *b, int n, quint32 f, const Landing &landing)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(short(f));
    const __m128i wa = _mm_set1_epi16(short(256 - f));
    const __m128i op = _mm_set1_epi16(short(landing.opacity));
    const __m128i mask = _mm_set1_epi32(int(landing.alphaMask));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        __m128i *target = reinterpret_cast<__m128i *>(line + i);
        // Clear source pixels change nothing when laid over or added, but a copy has to write
        // them, so the shortcut is barred there.
        if (!landing.copy && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(pa, pb), zero)) == 0xffff)
            continue;
        __m128i lo = mix16(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero), wa, wb);
        __m128i hi = mix16(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero), wa, wb);
        // A copy uses neither opacity nor plus, and never reads the target.
        if (landing.copy) {
            _mm_storeu_si128(target, _mm_or_si128(_mm_packus_epi16(lo, hi), mask));
            continue;
        }
        // Opacity scales all four channels, alpha included, so the pixels stay premultiplied for
        // land. At 256 the multiply would change nothing.
        if (landing.opacity < 256) {
            lo = _mm_srli_epi16(_mm_mullo_epi16(lo, op), 8);
            hi = _mm_srli_epi16(_mm_mullo_epi16(hi, op), 8);
        }
        _mm_storeu_si128(target, _mm_or_si128(land(_mm_loadu_si128(target), lo, hi, landing.plus), mask));
    }
    return i;
}

int across(const quint32 *src, quint32 alpha, const scaler::Columns &cols, int i, int end, quint32 *out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i forced = _mm_set1_epi32(int(alpha));
    const __m128i round = _mm_set1_epi16(pixelmath::kColumnSteps / 2);
    for (; i + 4 <= end; i += 4) {
        // The weights are looked up by i / 4, so i must be a multiple of four; any other start
        // would pair these columns with another group's weights.
        const int *f = cols.from.data() + i;
        const __m128i pa =
            _mm_or_si128(_mm_set_epi32(int(src[f[3]]), int(src[f[2]]), int(src[f[1]]), int(src[f[0]])), forced);
        // The second pixel of each pair is read at from + 1, so that index must also lie inside
        // the source row.
        const __m128i pb = _mm_or_si128(
            _mm_set_epi32(int(src[f[3] + 1]), int(src[f[2] + 1]), int(src[f[1] + 1]), int(src[f[0] + 1])), forced);
        // The aligned loads below rely on Lanes being alignas(16). Half k uses rows 2k (weights of
        // the first pixel) and 2k + 1 (weights of the second).
        const __m128i *w = reinterpret_cast<const __m128i *>(cols.lanes[size_t(i) / 4].lanes);
        auto mixed = [&](__m128i a, __m128i b, int k) {
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, _mm_load_si128(w + 2 * k)),
                                              _mm_mullo_epi16(b, _mm_load_si128(w + 2 * k + 1)));
            // Half of 64 is added before the shift, so ties go up: 10 and 20 with w = 16 give 480
            // + 320 + 32 = 832, and >> 6 is 13.
            return _mm_srli_epi16(_mm_add_epi16(sum, round), pixelmath::kColumnShift);
        };
        const __m128i lo = mixed(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero), 0);
        const __m128i hi = mixed(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero), 1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(lo, hi));
    }
    return i;
}

// The result is the start of a group of eight, not the exact pixel: from 0 to 20 with pixel 11 the
// first one set, it is 8. If all are clear it is 16, and the last four were not looked at.
// Everything before the result is clear.
int clearFrom(const quint32 *src, int from, int to)
{
    int i = from;
    for (; i + 8 <= to; i += 8) {
        const __m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 4)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xffff)
            break;
    }
    return i;
}

// Groups are counted back from to, so they need not line up with those of clearFrom. From 0 to 20
// with pixel 9 the last one set, 12..19 are clear, 4..11 are not, and the result is 12.
int clearBefore(const quint32 *src, int from, int to)
{
    int i = to;
    for (; i - 8 >= from; i -= 8) {
        const __m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i - 8)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i - 4)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xffff)
            break;
    }
    return i;
}

int blendSolid(quint32 *dst, const uchar *cov, int n, quint32 color)
{
    // The overlapping end needs four pixels to step back over; with fewer, n - 4 would be
    // negative.
    if (n < 4)
        return 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    const __m128i solid = _mm_set1_epi32(int(color));
    const bool opaque = (color >> 24) == 255;
    // x * a / 255 per 16-bit channel, rounded as the raster engine's byte multiply rounds.
    auto byteMul = [half](__m128i x, __m128i a) {
        // The half is added after the high byte, not before it as in land, and the order shows:
        // 253 * 191 = 48323 gives 189 here and 190 there. The two cannot be swapped without
        // changing pixels.
        const __m128i t = _mm_mullo_epi16(x, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    // Four pixels from i blended, from what the target held before this call.
    auto four = [&](int i) {
        quint32 bytes4;
        std::memcpy(&bytes4, cov + i, 4);
        // Wholly covered in an opaque colour: the colour itself, as the arithmetic gives.
        if (opaque && bytes4 == 0xffffffffu)
            return solid;
        // Four coverage bytes, each spread over its pixel's four bytes.
        const __m128i bytes = _mm_cvtsi32_si128(int(bytes4));
        const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);
        const __m128i a = _mm_unpacklo_epi16(pairs, pairs);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
        __m128i out[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i a16 = h ? _mm_unpackhi_epi8(a, zero) : _mm_unpacklo_epi8(a, zero);
            const __m128i d16 = h ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
            const __m128i s = byteMul(c, a16);
            // The target is dimmed by the alpha left after coverage, not by the colour's own.
            // Opaque 255 at coverage 128 gives s = 128, so a target of 200 keeps 200 * 127 / 255 =
            // 100 and the sum is 228.
            const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
            out[h] = _mm_add_epi16(s, byteMul(d16, _mm_sub_epi16(full, alpha)));
        }
        return _mm_packus_epi16(out[0], out[1]);
    };
    // A length that is no multiple of four ends with the last four pixels, overlapping the fours before: worked out
    // first, from the target as it was, and stored last, so no pixel is blended twice. Border bands are mostly runs
    // of a dozen pixels, whose ends would otherwise go one at a time.
    const bool overlap = n % 4 != 0;
    // With n = 10 this works out pixels 6..9 while the target is still unchanged. The loop then
    // writes 0..7, and the final store replaces 6 and 7 with the same values and adds 8 and 9.
    const __m128i last = overlap ? four(n - 4) : zero;
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), four(i));
    if (overlap)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + n - 4), last);
    return n;
}

} // namespace kernels::sse2

#endif
