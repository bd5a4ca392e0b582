#pragma once

// The wide pixel kernels, one namespace and one file per instruction set (sse2.cpp, ssse3.cpp, avx2.cpp). Each does
// what the plain loop of its caller does, with the same rounding (render/pixelmath.h), on as many pixels as it can
// take whole, and returns where it stopped; the caller's plain loop does the rest. Callers choose a set through
// simd::hasSse2, hasSsse3 and hasAvx2 (render/simd.h), which the run-time cap lowers.

#include "render/scaler.h"
#include "render/simd.h"

#include <QtGlobal>

namespace kernels {

// How the rows of a scaled picture land on the target.
struct Landing
{
    quint32 opacity; // 0..256
    bool plus;       // added (saturating) instead of laid over
    quint32 alphaMask;
    bool copy; // an opaque picture at full opacity over source-over: the target's pixels are replaced
};

// A straight stroke piece in device pixels, for the coverage of its round-ended form.
struct Piece
{
    float ax, ay;  // start
    float dx, dy;  // end minus start
    float invLen2; // 1 / |d|², 0 for a point
};

#if defined(LUMIVANE_SSE2)
namespace sse2 {
// Lays the premultiplied colour (b, g, r, a as 16-bit lanes, twice) weighted by w[x] (clamped to [0, 1]) on line[x]
// for x in [x, x1).
int blendSpan(quint32 *line, const float *w, int x, int x1, __m128i colour, bool plus, quint32 alphaMask);
// The coverage of piece grown by reach on row centre py for pixels [x0, x1), kept as the maximum in cov.
int pieceCoverage(const Piece &piece, float reach, float py, int x0, int x1, float *cov);
// Rows a and b mixed down with weight f of b, laid on line as land says; all-clear groups leave the target alone.
int verticalBlend(quint32 *line, const quint32 *a, const quint32 *b, int n, quint32 f, const Landing &land);
// scaler::across for columns [i, end), whole groups of four from i on (i a multiple of four, at least 0).
int across(const quint32 *src, quint32 alpha, const scaler::Columns &cols, int i, int end, quint32 *out);
// The first pixel of src[from, to) that is not clear, eight at a time (or where the eights end).
int clearFrom(const quint32 *src, int from, int to);
// One past the last pixel of src[from, to) that is not clear, eight at a time (or where the eights end).
int clearBefore(const quint32 *src, int from, int to);
// The premultiplied colour scaled by cov[i] laid over dst[i] in source-over, rounded as Qt's raster engine rounds a
// solid fill through coverage, for i in [0, n). Takes all n pixels when there are four or more (a ragged end as
// the last four, overlapping), none otherwise.
int blendSolid(quint32 *dst, const uchar *cov, int n, quint32 color);
} // namespace sse2
#endif

#if defined(LUMIVANE_X86_DISPATCH)
namespace ssse3 {
int across(const quint32 *src, quint32 alpha, const scaler::Columns &cols, int i, int end, quint32 *out);
} // namespace ssse3

namespace avx2 {
int blendSpan(quint32 *line, const float *w, int x, int x1, __m128i colour, bool plus, quint32 alphaMask);
int verticalBlend(quint32 *line, const quint32 *a, const quint32 *b, int n, quint32 f, const Landing &land);
// scaler::mixRowsInto.
int mixRows(quint32 *out, const quint32 *a, const quint32 *b, int n, quint32 f);
int across(const quint32 *src, quint32 alpha, const scaler::Columns &cols, int i, int end, quint32 *out, bool padded);
int acrossBoth(const quint32 *a, const quint32 *b, const scaler::Columns &cols, int i, int end, quint32 f,
               quint32 *out);
// pixels laid over line at alpha (0..255): interpolate255(pixel, alpha, line, 255 - alpha) | alphaMask.
int mixOver(quint32 *line, const quint32 *pixels, int n, quint32 alpha, quint32 alphaMask);
// sse2::blendSolid, eight at a time: all n pixels when there are eight or more, none otherwise.
int blendSolid(quint32 *dst, const uchar *cov, int n, quint32 color);
} // namespace avx2
#endif

} // namespace kernels
