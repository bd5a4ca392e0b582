#include "render/zonescale.h"

#include "render/coverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if (defined(__SSE2__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
// The wide kernels are chosen at run time on processors that have them.
#define LUMIVANE_ZONES_AVX2 1
#include <immintrin.h>
#endif

namespace zonescale {

namespace {

// Sub-pixel steps of the column weights: the shuffling kernel multiplies bytes by signed bytes, so a weight and its
// complement must both fit in 0..127.
constexpr int kColumnSteps = 64;
constexpr int kColumnShift = 6;

// a * (64 - w) + b * w over 64, rounded, per channel.
inline quint32 mixColumns(quint32 a, quint32 b, quint32 w)
{
    const quint32 v = kColumnSteps - w;
    const quint32 rb = ((((a & 0xff00ff) * v + (b & 0xff00ff) * w + 0x200020) >> kColumnShift) & 0xff00ff);
    const quint32 ag = (((((a >> 8) & 0xff00ff) * v + ((b >> 8) & 0xff00ff) * w + 0x200020) >> kColumnShift) & 0xff00ff)
                       << 8;
    return rb | ag;
}

// a * (256 - f) + b * f over 256, per channel (rows are mixed with finer weights: there are fewer of them).
inline quint32 mixRows(quint32 a, quint32 b, quint32 f)
{
    const quint32 g = 256 - f;
    const quint32 rb = (((a & 0xff00ff) * g + (b & 0xff00ff) * f) >> 8) & 0xff00ff;
    const quint32 ag = (((a >> 8) & 0xff00ff) * g + ((b >> 8) & 0xff00ff) * f) & 0xff00ff00;
    return rb | ag;
}

// x * a / 255 + y * b / 255 per channel (a + b = 255), rounded as the raster engine rounds coverage blending.
inline quint32 interpolate255(quint32 x, quint32 a, quint32 y, quint32 b)
{
    quint32 t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

#if defined(LUMIVANE_ZONES_AVX2)
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// mixRows eight pixels at a time; returns how many pixels it has done.
__attribute__((target("avx2"))) int mixRowsWide(quint32 *out, const quint32 *a, const quint32 *b, int n, quint32 f)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wb = _mm256_set1_epi16(short(f));
    const __m256i wa = _mm256_set1_epi16(short(256 - f));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
        const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(pa, zero), wa),
                                                              _mm256_mullo_epi16(_mm256_unpacklo_epi8(pb, zero), wb)),
                                             8);
        const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(pa, zero), wa),
                                                              _mm256_mullo_epi16(_mm256_unpackhi_epi8(pb, zero), wb)),
                                             8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}
#endif

// Source rows a and b mixed with weight f of b into out[0 .. n).
void mixRowsInto(quint32 *out, const quint32 *a, const quint32 *b, int n, quint32 f)
{
    if (f == 0 || a == b) {
        std::memcpy(out, a, size_t(n) * 4);
        return;
    }
    int i = 0;
#if defined(LUMIVANE_ZONES_AVX2)
    if (hasAvx2())
        i = mixRowsWide(out, a, b, n, f);
#endif
    for (; i < n; ++i)
        out[i] = mixRows(a[i], b[i], f);
}

// The horizontal filter: for every target column the first of its two source columns (the second is the next one,
// so each column's pair is one 64-bit load) and the weight of the second.
struct Columns
{
    std::vector<int> from;
    std::vector<quint8> weight;
#if defined(LUMIVANE_ZONES_AVX2)
    // Per group of four columns, the weights as the byte multiplier of the kernel: (64 - w, w) for each channel.
    struct alignas(32) Group
    {
        qint8 weights[32];
    };
    std::vector<Group> groups;
#endif
};

Columns columnsFor(int x0, int n, double left, double step, int sourceWidth)
{
    Columns cols;
    cols.from.resize(size_t(n));
    cols.weight.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double u = (x0 + i + 0.5 - left) * step - 0.5;
        const double fl = std::floor(u);
        int s;
        int w;
        if (fl < 0) {
            s = 0;
            w = 0;
        } else if (fl >= sourceWidth - 1) {
            // The last column alone: taken wholly as the second of the pair before it.
            s = std::max(0, sourceWidth - 2);
            w = sourceWidth >= 2 ? kColumnSteps : 0;
        } else {
            s = int(fl);
            w = std::min(kColumnSteps, int((u - fl) * kColumnSteps + 0.5));
        }
        cols.from[size_t(i)] = s;
        cols.weight[size_t(i)] = quint8(w);
    }
#if defined(LUMIVANE_ZONES_AVX2)
    cols.groups.resize(size_t(n / 4));
    for (int g = 0; g < n / 4; ++g) {
        Columns::Group &group = cols.groups[size_t(g)];
        for (int k = 0; k < 4; ++k) {
            const qint8 w = qint8(cols.weight[size_t(4 * g + k)]);
            for (int c = 0; c < 4; ++c) {
                group.weights[8 * k + 2 * c] = qint8(kColumnSteps - w);
                group.weights[8 * k + 2 * c + 1] = w;
            }
        }
    }
#endif
    return cols;
}

#if defined(LUMIVANE_ZONES_AVX2)
// Columns of groups [g0, g1) of the mixed row into out.
__attribute__((target("avx2"))) void mixColumnsWide(const quint32 *row, const Columns &cols, int g0, int g1,
                                                    quint32 *out)
{
    // Within each 128-bit lane: the pixel pairs of two columns, their bytes interleaved pair by pair.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                                3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i round = _mm256_set1_epi16(kColumnSteps / 2);
    for (int g = g0; g < g1; ++g) {
        const int *f = cols.from.data() + 4 * g;
        qint64 pair[4];
        for (int k = 0; k < 4; ++k)
            std::memcpy(&pair[k], row + f[k], 8);
        const __m256i pairs = _mm256_setr_epi64x(pair[0], pair[1], pair[2], pair[3]);
        const __m256i sums =
            _mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, interleave),
                                 _mm256_load_si256(reinterpret_cast<const __m256i *>(cols.groups[size_t(g)].weights)));
        const __m256i mixed = _mm256_srli_epi16(_mm256_add_epi16(sums, round), kColumnShift);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(mixed, mixed), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * g), _mm256_castsi256_si128(packed));
    }
}
#endif

// Columns [i0, i1) of the mixed row into out (indexed by column).
void mixColumnsInto(const quint32 *row, const Columns &cols, int i0, int i1, quint32 *out)
{
    int i = i0;
#if defined(LUMIVANE_ZONES_AVX2)
    if (hasAvx2()) {
        for (; i < i1 && (i & 3); ++i)
            out[i] = mixColumns(row[cols.from[size_t(i)]], row[cols.from[size_t(i)] + 1], cols.weight[size_t(i)]);
        const int g1 = i1 / 4;
        if (i / 4 < g1) {
            mixColumnsWide(row, cols, i / 4, g1, out);
            i = g1 * 4;
        }
    }
#endif
    for (; i < i1; ++i)
        out[i] = mixColumns(row[cols.from[size_t(i)]], row[cols.from[size_t(i)] + 1], cols.weight[size_t(i)]);
}

// Where the stretch of full coverage starting at x ends (at most at stop), eight values at a time.
inline int fullUntil(const uchar *values, int x, int stop)
{
    while (x + 8 <= stop) {
        quint64 word;
        std::memcpy(&word, values + x, 8);
        if (word != ~quint64(0))
            break;
        x += 8;
    }
    while (x < stop && values[x] == 255)
        ++x;
    return x;
}

// The mixed pixels of one frame row laid through the mask's runs of that row. Opaque pixels are laid as they are
// (an RGB32 picture's alpha is already full).
void land(quint32 *line, const quint32 *pixels, const coverage::Run *run, const coverage::Run *end,
          const coverage::Mask &mask, int x0, int x1, quint32 alphaMask)
{
    for (; run != end; ++run) {
        const int begin = std::max(run->x, x0);
        const int stop = std::min(run->x + run->length, x1);
        const uchar *values = reinterpret_cast<const uchar *>(mask.values.constData()) + run->offset - run->x;
        for (int x = begin; x < stop;) {
            if (values[x] == 255) {
                const int full = fullUntil(values, x + 1, stop);
                std::memcpy(line + x, pixels + x, size_t(full - x) * 4);
                x = full;
                continue;
            }
            const quint32 k = values[x];
            line[x] = interpolate255(pixels[x], k, line[x], 255 - k) | alphaMask;
            ++x;
        }
    }
}

} // namespace

void drawThrough(QImage &image, QPoint shift, const QRect &clip, const QImage &picture, const QRectF &target,
                 const coverage::Mask *through)
{
    if (picture.isNull() || picture.format() != QImage::Format_RGB32 || (through && through->runs.isEmpty()) ||
        (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied))
        return;
    QRect area = clip & image.rect().translated(-shift);
    // Without a mask: one fully covered run per row of the area.
    coverage::Mask whole;
    if (!through) {
        whole.rect = area;
        for (int y = area.top(); y <= area.bottom(); ++y)
            whole.runs.append({area.left(), y, area.width(), 0});
        whole.values = QByteArray(area.width(), char(255));
    }
    const coverage::Mask &mask = through ? *through : whole;
    area &= mask.rect;
    const double dw = target.width(), dh = target.height();
    if (area.isEmpty() || !(dw > 0) || !(dh > 0) || !std::isfinite(dw) || !std::isfinite(dh))
        return;
    const int sw = picture.width(), sh = picture.height();
    const int x0 = area.left(), x1 = area.right() + 1, n = x1 - x0;
    const double stepX = sw / dw, stepY = sh / dh;
    // Picture pixels land on frame pixels one to one: rows are copied, not mixed.
    const bool oneToOne = std::abs(dw - sw) < 1e-9 && std::abs(dh - sh) < 1e-9 &&
                          target.x() == std::floor(target.x()) && target.y() == std::floor(target.y()) &&
                          std::abs(target.x()) < 1e9 && std::abs(target.y()) < 1e9;
    const Columns cols = oneToOne ? Columns() : columnsFor(x0, n, target.x(), stepX, sw);
    const int firstSource = oneToOne ? 0 : cols.from.front();
    const int sourceSpan = oneToOne ? 0 : cols.from.back() + 2 - firstSource;
    std::vector<quint32> mixed(static_cast<size_t>(sourceSpan));
    std::vector<quint32> pixels(static_cast<size_t>(n));
    const quint32 alphaMask = image.format() == QImage::Format_RGB32 ? 0xff000000u : 0u;

    const coverage::Run *runsEnd = mask.runs.constData() + mask.runs.size();
    const coverage::Run *run = std::lower_bound(mask.runs.constData(), runsEnd, area.top(),
                                                [](const coverage::Run &r, int y) { return r.y < y; });
    for (int y = area.top(); y <= area.bottom() && run != runsEnd; ++y) {
        while (run != runsEnd && run->y < y)
            ++run;
        const coverage::Run *rowEnd = run;
        int lo = x1, hi = x0;
        for (; rowEnd != runsEnd && rowEnd->y == y; ++rowEnd) {
            lo = std::min(lo, std::max(rowEnd->x, x0));
            hi = std::max(hi, std::min(rowEnd->x + rowEnd->length, x1));
        }
        if (lo >= hi) {
            run = rowEnd;
            continue;
        }
        quint32 *line = reinterpret_cast<quint32 *>(image.scanLine(y + shift.y())) + shift.x();
        const quint32 *laid = pixels.data() - x0;
        if (oneToOne) {
            const int sy = std::clamp(y - int(target.y()), 0, sh - 1);
            const quint32 *src = reinterpret_cast<const quint32 *>(picture.constScanLine(sy));
            const int dx = int(target.x());
            if (lo - dx >= 0 && hi - dx <= sw) {
                laid = src - dx;
            } else {
                // Frame columns outside the picture repeat its edge.
                for (int x = lo; x < hi; ++x)
                    pixels[size_t(x - x0)] = src[std::clamp(x - dx, 0, sw - 1)];
            }
        } else {
            const double v = (y + 0.5 - target.y()) * stepY - 0.5;
            const double fl = std::floor(v);
            int a = int(std::clamp(fl, -1.0, double(sh)));
            int b = a + 1;
            quint32 f = std::min<quint32>(quint32((v - fl) * 256), 256);
            if (a < 0) {
                a = b = 0;
                f = 0;
            } else if (b >= sh) {
                a = b = sh - 1;
                f = 0;
            }
            // Only the source columns this row's runs reach are mixed.
            const int s0 = cols.from[size_t(lo - x0)];
            const int s1 = cols.from[size_t(hi - 1 - x0)] + 2;
            const quint32 *ra = reinterpret_cast<const quint32 *>(picture.constScanLine(a));
            const quint32 *rb = reinterpret_cast<const quint32 *>(picture.constScanLine(b));
            const int last = std::min(s1, sw);
            quint32 *m = mixed.data() - firstSource;
            mixRowsInto(m + s0, ra + s0, rb + s0, last - s0, f);
            // A single-column picture's pair reaches past its edge: the edge again.
            for (int s = last; s < s1; ++s)
                m[s] = m[last - 1];
            mixColumnsInto(m, cols, lo - x0, hi - x0, pixels.data());
        }
        land(line, laid, run, rowEnd, mask, x0, x1, alphaMask);
        run = rowEnd;
    }
}

} // namespace zonescale
