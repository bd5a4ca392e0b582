/*
 * Resamples rows of 32-bit pixels from two neighbours in each direction. makeColumns turns a
 * placement into source indices and weights per target column, with the weights packed again for
 * groups of four; across and acrossBoth read those tables for a range of columns, and mixRowsInto
 * blends two rows. A wide kernel, where the set in use has one, returns the index it reached, and
 * a plain loop finishes from there.
 */
#include "render/scaler.h"

#include "render/caches.h"
#include "render/kernels/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace scaler {

using pixelmath::kColumnSteps;
using pixelmath::mixColumns;
using pixelmath::mixRows;

qint64 Columns::bytes() const
{
    // Counts capacity, not size, since that is the memory the vectors hold.
    return qint64(sizeof(Columns)) + qint64(from.capacity() * sizeof(int)) + qint64(weight.capacity()) +
           qint64(groups.capacity() * sizeof(Group)) + qint64(lanes.capacity() * sizeof(Lanes));
}

Columns makeColumns(const Placement &p)
{
    Columns cols;
    const int n = std::max(0, p.n);
    const int sw = p.sourceWidth;
    cols.from.resize(size_t(n));
    cols.weight.resize(size_t(n));
    cols.sourceWidth = sw;
    for (int i = 0; i < n; ++i) {
        // With x0 0, left 0, step 0.5, centre 0.5 and a source of 3 or more pixels, column 3 gives
        // u = 3.5 * 0.5 - 0.5 = 1.25: pixels 1 and 2, weighed 48 and 16.
        const double u = (p.x0 + i + 0.5 - p.left) * p.step - p.centre;
        const double fl = std::floor(u);
        int s;
        int w;
        // Negated so that a NaN also ends here and never reaches the cast to int.
        if (!(fl >= 0)) {
            s = 0;
            w = 0;
        } else if (fl >= sw - 1) {
            // The last column alone: taken wholly as the second of the pair before it.
            s = std::max(0, sw - 2);
            w = sw >= 2 ? kColumnSteps : 0;
        } else {
            s = int(fl);
            // Rounding can reach the full 64 (a fraction of 0.995 does), which takes pixel s + 1
            // whole.
            w = p.smooth ? std::min(kColumnSteps, int((u - fl) * kColumnSteps + 0.5)) : 0;
        }
        cols.from[size_t(i)] = s;
        cols.weight[size_t(i)] = quint8(w);
    }
    // Only whole groups are packed: of 10 columns, 8 and 9 have none.
    cols.groups.resize(size_t(n / 4));
    cols.lanes.resize(size_t(n / 4));
    for (int g = 0; g < n / 4; ++g) {
        Columns::Group &group = cols.groups[size_t(g)];
        qint16(*lanes)[8] = cols.lanes[size_t(g)].lanes;
        const int first = cols.from[size_t(4 * g)];
        group.first = first;
        // Relies on from not falling from left to right, so step must not be negative. Columns
        // from 5, 5, 6, 7 give first 5, span 4 and pairs 0 1, 0 1, 1 2, 2 3.
        group.span = cols.from[size_t(4 * g + 3)] + 2 - first;
        for (int k = 0; k < 4; ++k) {
            group.pairs[2 * k] = cols.from[size_t(4 * g + k)] - first;
            group.pairs[2 * k + 1] = group.pairs[2 * k] + 1;
            const int w = cols.weight[size_t(4 * g + k)];
            for (int c = 0; c < 4; ++c) {
                group.weights[8 * k + 2 * c] = qint8(kColumnSteps - w);
                group.weights[8 * k + 2 * c + 1] = qint8(w);
                // Lanes 0, 1: the first pixels' and second pixels' weights of columns 0 and 1; 2, 3: of 2 and 3.
                lanes[(k / 2) * 2][(k % 2) * 4 + c] = qint16(kColumnSteps - w);
                lanes[(k / 2) * 2 + 1][(k % 2) * 4 + c] = qint16(w);
            }
        }
    }
    return cols;
}

std::shared_ptr<const Columns> columnsFor(const Placement &p)
{
    return caches::scaleColumns(p);
}

void mixRowsInto(quint32 *out, const quint32 *a, const quint32 *b, int n, quint32 f)
{
    // Weight 0 leaves nothing of b, and a row mixed with itself is that row. The copy needs out
    // not to overlap a.
    if (f == 0 || a == b) {
        std::memcpy(out, a, size_t(n) * 4);
        return;
    }
    int i = 0;
#if defined(LUMIVANE_X86_DISPATCH)
    if (simd::hasAvx2())
        i = kernels::avx2::mixRows(out, a, b, n, f);
#endif
    for (; i < n; ++i)
        out[i] = mixRows(a[i], b[i], f);
}

void across(const quint32 *src, quint32 alpha, const Columns &cols, int begin, int end, quint32 *out, bool padded)
{
    auto one = [&](int i) {
        const int s = cols.from[size_t(i)];
        return mixColumns(src[s] | alpha, src[s + 1] | alpha, cols.weight[size_t(i)]);
    };
    // Reading src[1] would pass the end of an unpadded single-pixel row. With padding the pair can
    // be read, and its weight of 0 drops the second pixel.
    if (cols.sourceWidth < 2 && !padded) {
        // A single-column picture has no pair to read: its pixel alone.
        std::fill(out + begin, out + end, cols.sourceWidth == 1 ? src[0] | alpha : 0u);
        return;
    }
    int i = begin;
#if defined(LUMIVANE_SSE2)
    if (simd::hasSse2()) {
        // Groups start at multiples of four, so single columns come first: from begin 6, columns 6
        // and 7 are done here and the kernel starts at 8.
        for (; i < end && (i & 3); ++i)
            out[i] = one(i);
#if defined(LUMIVANE_X86_DISPATCH)
        if (simd::hasAvx2())
            i = kernels::avx2::across(src, alpha, cols, i, end, out, padded);
        else if (simd::hasSsse3())
            i = kernels::ssse3::across(src, alpha, cols, i, end, out);
        else
#endif
            i = kernels::sse2::across(src, alpha, cols, i, end, out);
    }
#endif
    for (; i < end; ++i)
        out[i] = one(i);
}

// Unlike across, this ORs in no alpha and has no branch for a single-column picture: both rows
// must already carry their final alpha and be readable one pixel past each index in from. Only the
// AVX2 set has a kernel here; the others take the plain loop throughout.
void acrossBoth(const quint32 *a, const quint32 *b, const Columns &cols, int begin, int end, quint32 f, quint32 *out)
{
    auto one = [&](int i) {
        const int s = cols.from[size_t(i)];
        const quint32 w = cols.weight[size_t(i)];
        return mixRows(mixColumns(a[s], a[s + 1], w), mixColumns(b[s], b[s + 1], w), f);
    };
    int i = begin;
#if defined(LUMIVANE_X86_DISPATCH)
    if (simd::hasAvx2()) {
        for (; i < end && (i & 3); ++i)
            out[i] = one(i);
        i = kernels::avx2::acrossBoth(a, b, cols, i, end, f, out);
    }
#endif
    for (; i < end; ++i)
        out[i] = one(i);
}

} // namespace scaler
