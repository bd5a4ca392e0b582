#include "render/zonescale.h"

#include "render/drawmath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "render/simd.h"
#include "render/threadkept.h"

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

#if defined(LUMIVANE_X86_DISPATCH)
using simd::hasAvx2;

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
#if defined(LUMIVANE_X86_DISPATCH)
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
#if defined(LUMIVANE_X86_DISPATCH)
    // Per group of four columns, the weights as the byte multiplier of the kernel: (64 - w, w) for each channel.
    struct alignas(32) Group
    {
        qint8 weights[32];
        // The group's pixel pairs as source pixels from first on; they lie within span pixels.
        qint32 pairs[8];
        int first;
        int span;
    };
    std::vector<Group> groups;
    int sourceWidth = 0;
#endif
};

Columns makeColumns(int x0, int n, double left, double step, int sourceWidth)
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
#if defined(LUMIVANE_X86_DISPATCH)
    cols.groups.resize(size_t(n / 4));
    cols.sourceWidth = sourceWidth;
    for (int g = 0; g < n / 4; ++g) {
        Columns::Group &group = cols.groups[size_t(g)];
        const int first = cols.from[size_t(4 * g)];
        group.first = first;
        group.span = cols.from[size_t(4 * g + 3)] + 2 - first;
        for (int k = 0; k < 4; ++k) {
            group.pairs[2 * k] = cols.from[size_t(4 * g + k)] - first;
            group.pairs[2 * k + 1] = group.pairs[2 * k] + 1;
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

// The columns of one placement, kept by each thread for the next band and frame: every band of every frame shows
// the same zones at the same places.
const Columns &columnsFor(int x0, int n, double left, double step, int sourceWidth)
{
    // A few dozen zones' worth; beyond that the oldest are made again when next seen.
    return threadkept::find<64>(std::make_tuple(x0, n, sourceWidth, left, step),
                                [&] { return makeColumns(x0, n, left, step, sourceWidth); });
}

#if defined(LUMIVANE_X86_DISPATCH)
// The pixel pairs of four columns (each column's source pixel and the next), from row.
__attribute__((target("avx2"))) inline __m256i pairsOf(const quint32 *row, const int *from)
{
    qint64 pair[4];
    for (int k = 0; k < 4; ++k)
        std::memcpy(&pair[k], row + from[k], 8);
    return _mm256_setr_epi64x(pair[0], pair[1], pair[2], pair[3]);
}

// pairsOf for a group within eight pixels, which row holds from the group's first on.
__attribute__((target("avx2"))) inline __m256i nearPairs(const quint32 *row, const Columns::Group &group)
{
    return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + group.first)),
                                       _mm256_load_si256(reinterpret_cast<const __m256i *>(group.pairs)));
}

// pairsOf for a group within sixteen pixels, which row holds from the group's first on.
__attribute__((target("avx2"))) inline __m256i widePairs(const quint32 *row, const Columns::Group &group)
{
    const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i *>(group.pairs));
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + group.first));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + group.first + 8));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, lanes), _mm256_permutevar8x32_epi32(high, lanes),
                              _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(7)));
}

// Columns of groups [g0, g1) of the mixed row into out.
__attribute__((target("avx2"))) void mixColumnsWide(const quint32 *row, const Columns &cols, int g0, int g1,
                                                    quint32 *out)
{
    // Within each 128-bit lane: the pixel pairs of two columns, their bytes interleaved pair by pair.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                                3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i round = _mm256_set1_epi16(kColumnSteps / 2);
    for (int g = g0; g < g1; ++g) {
        const Columns::Group &group = cols.groups[size_t(g)];
        // The row has eight pixels to spare past the span: one load and one lane permutation fetch a near group.
        const __m256i pairs = group.span <= 8 ? nearPairs(row, group) : pairsOf(row, cols.from.data() + 4 * g);
        const __m256i sums = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, interleave),
                                                  _mm256_load_si256(reinterpret_cast<const __m256i *>(group.weights)));
        const __m256i mixed = _mm256_srli_epi16(_mm256_add_epi16(sums, round), kColumnShift);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(mixed, mixed), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * g), _mm256_castsi256_si128(packed));
    }
}
#endif

#if defined(LUMIVANE_X86_DISPATCH)
// Four columns (a group) of one picture row mixed across, as 16-bit channels.
__attribute__((target("avx2"))) inline __m256i acrossWide(const quint32 *row, const Columns &cols, int g,
                                                          __m256i weights)
{
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                                3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    // Whole loads only where the picture's row holds them.
    const Columns::Group &group = cols.groups[size_t(g)];
    const bool near = group.span <= 8 && group.first + 8 <= cols.sourceWidth;
    const bool wide = group.span <= 16 && group.first + 16 <= cols.sourceWidth;
    const __m256i pairs = near   ? nearPairs(row, group)
                          : wide ? widePairs(row, group)
                                 : pairsOf(row, cols.from.data() + 4 * g);
    const __m256i sums = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, interleave), weights);
    return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(kColumnSteps / 2)), kColumnShift);
}

// Columns of groups [g0, g1) of rows a and b, each mixed across and rounded, then the two mixed with weight f of b.
__attribute__((target("avx2"))) void mixBothWide(const quint32 *a, const quint32 *b, const Columns &cols, int g0,
                                                 int g1, quint32 f, quint32 *out)
{
    const __m256i wb = _mm256_set1_epi16(short(f));
    const __m256i wa = _mm256_set1_epi16(short(256 - f));
    for (int g = g0; g < g1; ++g) {
        const __m256i weights = _mm256_load_si256(reinterpret_cast<const __m256i *>(cols.groups[size_t(g)].weights));
        const __m256i top = acrossWide(a, cols, g, weights);
        const __m256i bottom = acrossWide(b, cols, g, weights);
        const __m256i mixed =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(top, wa), _mm256_mullo_epi16(bottom, wb)), 8);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(mixed, mixed), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * g), _mm256_castsi256_si128(packed));
    }
}
#endif

// Columns [i0, i1) of rows a and b mixed across, then down with weight f of b, into out (indexed by column): for a
// picture shrunk several times across, where mixing whole source rows first would mix many pixels no column uses.
void mixBothInto(const quint32 *a, const quint32 *b, const Columns &cols, int i0, int i1, quint32 f, quint32 *out)
{
    auto one = [&](int i) {
        const int s = cols.from[size_t(i)];
        const quint32 w = cols.weight[size_t(i)];
        return mixRows(mixColumns(a[s], a[s + 1], w), mixColumns(b[s], b[s + 1], w), f);
    };
    int i = i0;
#if defined(LUMIVANE_X86_DISPATCH)
    if (hasAvx2()) {
        for (; i < i1 && (i & 3); ++i)
            out[i] = one(i);
        const int g1 = i1 / 4;
        if (i / 4 < g1) {
            mixBothWide(a, b, cols, i / 4, g1, f, out);
            i = g1 * 4;
        }
    }
#endif
    for (; i < i1; ++i)
        out[i] = one(i);
}

// Columns [i0, i1) of the mixed row into out (indexed by column).
void mixColumnsInto(const quint32 *row, const Columns &cols, int i0, int i1, quint32 *out)
{
    int i = i0;
#if defined(LUMIVANE_X86_DISPATCH)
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

#if defined(LUMIVANE_X86_DISPATCH)
// s * a / 255 + d * b / 255 per 16-bit channel (a + b = 255), rounded as interpolate255 rounds.
__attribute__((target("avx2"))) inline __m256i mix255(__m256i s, __m256i d, __m256i a, __m256i b, __m256i half)
{
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, b));
    t = _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), half);
    return _mm256_srli_epi16(t, 8);
}

// mixOver eight pixels at a time; returns how many pixels it has done.
__attribute__((target("avx2"))) int mixOverWide(quint32 *line, const quint32 *pixels, int n, quint32 alpha,
                                                quint32 alphaMask)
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
#endif

// pixels laid over line at alpha (0..255), as the raster engine lays an opaque picture under a painter opacity.
void mixOver(quint32 *line, const quint32 *pixels, int n, quint32 alpha, quint32 alphaMask)
{
    int i = 0;
#if defined(LUMIVANE_X86_DISPATCH)
    if (hasAvx2())
        i = mixOverWide(line, pixels, n, alpha, alphaMask);
#endif
    for (; i < n; ++i)
        line[i] = interpolate255(pixels[i], alpha, line[i], 255 - alpha) | alphaMask;
}

// The runs of mask on row y, from *run on (runs before row y are passed over); *run is left on the next row's.
struct RowRuns
{
    const coverage::Run *begin = nullptr;
    const coverage::Run *end = nullptr;
};

RowRuns rowRuns(const coverage::Run **run, const coverage::Run *last, int y)
{
    while (*run != last && (*run)->y < y)
        ++*run;
    RowRuns row{*run, *run};
    while (row.end != last && row.end->y == y)
        ++row.end;
    *run = row.end;
    return row;
}

void widen(const RowRuns &row, int x0, int x1, int *lo, int *hi)
{
    for (const coverage::Run *r = row.begin; r != row.end; ++r) {
        *lo = std::min(*lo, std::max(r->x, x0));
        *hi = std::max(*hi, std::min(r->x + r->length, x1));
    }
}

const coverage::Run *firstRun(const coverage::Mask &mask, int y)
{
    return std::lower_bound(mask.runs.constData(), mask.runs.constData() + mask.runs.size(), y,
                            [](const coverage::Run &r, int row) { return r.y < row; });
}

// Picture pixels land on frame pixels one to one: rows are copied, not mixed.
bool isOneToOne(const QSize &picture, const QRectF &target)
{
    return std::abs(target.width() - picture.width()) < 1e-9 && std::abs(target.height() - picture.height()) < 1e-9 &&
           target.x() == std::floor(target.x()) && target.y() == std::floor(target.y()) && std::abs(target.x()) < 1e9 &&
           std::abs(target.y()) < 1e9;
}

// The picture row a one-to-one placement copies onto frame row y.
int copiedRow(int y, const QRectF &target, int height)
{
    return std::clamp(y - int(target.y()), 0, height - 1);
}

// The two picture rows (and the weight of the second) mixed for frame row y, the picture height rows tall over
// target.
drawmath::Taps rowTaps(int y, const QRectF &target, int height)
{
    return drawmath::taps((y + 0.5 - target.y()) * (height / target.height()) - 0.5, height);
}

} // namespace

void rowsRead(const QSize &picture, const QRectF &target, int y, int *first, int *last)
{
    if (isOneToOne(picture, target)) {
        *first = *last = copiedRow(y, target, picture.height());
        return;
    }
    const drawmath::Taps t = rowTaps(y, target, picture.height());
    *first = t.a;
    *last = t.b;
}

Cover split(const coverage::Mask &mask)
{
    Cover cover;
    cover.full.rect = cover.edges.rect = mask.rect;
    cover.full.failed = cover.edges.failed = mask.failed;
    const uchar *values = reinterpret_cast<const uchar *>(mask.values.constData());
    for (const coverage::Run &run : mask.runs) {
        for (int i = 0; i < run.length;) {
            const bool full = values[run.offset + i] == 255;
            int stop = i + 1;
            while (stop < run.length && (values[run.offset + stop] == 255) == full)
                ++stop;
            if (full) {
                cover.full.runs.append({run.x + i, run.y, stop - i, 0});
            } else {
                cover.edges.runs.append({run.x + i, run.y, stop - i, qint32(cover.edges.values.size())});
                cover.edges.values.append(reinterpret_cast<const char *>(values + run.offset + i), stop - i);
            }
            i = stop;
        }
    }
    return cover;
}

void drawThrough(QImage &image, QPoint shift, const QRect &clip, const QImage &picture, const QRectF &target,
                 const Cover *cover, double opacity, bool overBlack)
{
    // The raster engine keeps the painter's opacity in 1/256 steps and mixes pictures by 255ths of it.
    const quint32 alpha = quint32((std::clamp(int(std::lround(opacity * 256)), 0, 256) * 255) >> 8);
    if (alpha == 0)
        return;
    if (picture.isNull() || picture.format() != QImage::Format_RGB32 ||
        (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied))
        return;
    QRect area = clip & image.rect().translated(-shift);
    // Without a cover: one wholly covered run per row of the area.
    Cover whole;
    if (!cover) {
        whole.full.rect = area;
        for (int y = area.top(); y <= area.bottom(); ++y)
            whole.full.runs.append({area.left(), y, area.width(), 0});
    }
    const Cover &c = cover ? *cover : whole;
    area &= c.full.rect | c.edges.rect;
    const double dw = target.width(), dh = target.height();
    if (area.isEmpty() || !(dw > 0) || !(dh > 0) || !std::isfinite(dw) || !std::isfinite(dh))
        return;
    const int sw = picture.width(), sh = picture.height();
    const int x0 = area.left(), x1 = area.right() + 1, n = x1 - x0;
    const double stepX = sw / dw;
    const bool oneToOne = isOneToOne(picture.size(), target);
    const Columns *cols = oneToOne ? nullptr : &columnsFor(x0, n, target.x(), stepX, sw);
    const int firstSource = oneToOne ? 0 : cols->from.front();
    const int sourceSpan = oneToOne ? 0 : cols->from.back() + 2 - firstSource;
    std::vector<quint32> pixels(static_cast<size_t>(n));
    const quint32 alphaMask = image.format() == QImage::Format_RGB32 ? 0xff000000u : 0u;

    // Shrunk several times across, each column's four source pixels are fetched directly; otherwise the two source
    // rows are mixed first over the part the row's runs reach, then across.
    const bool shrunk = !oneToOne && stepX > 1.5 && sw >= 2;
    // Eight pixels more than the span: the across mix loads eight source pixels from a group's first on.
    std::vector<quint32> mixed(static_cast<size_t>(shrunk ? 0 : sourceSpan + 8));
    auto mixThenAcross = [&](const quint32 *ra, const quint32 *rb, quint32 f, int lo, int hi) {
        const int s0 = cols->from[size_t(lo - x0)];
        const int s1 = cols->from[size_t(hi - 1 - x0)] + 2;
        const int last = std::min(s1, sw);
        quint32 *m = mixed.data() - firstSource;
        mixRowsInto(m + s0, ra + s0, rb + s0, last - s0, f);
        // A single-column picture's pair reaches past its edge: the edge again.
        for (int s = last; s < s1; ++s)
            m[s] = m[last - 1];
        mixColumnsInto(m, *cols, lo - x0, hi - x0, pixels.data());
    };

    const coverage::Run *fullRun = firstRun(c.full, area.top());
    const coverage::Run *fullEnd = c.full.runs.constData() + c.full.runs.size();
    const coverage::Run *edgeRun = firstRun(c.edges, area.top());
    const coverage::Run *edgeEnd = c.edges.runs.constData() + c.edges.runs.size();
    const uchar *values = reinterpret_cast<const uchar *>(c.edges.values.constData());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (fullRun == fullEnd && edgeRun == edgeEnd)
            break;
        const RowRuns full = rowRuns(&fullRun, fullEnd, y);
        const RowRuns edges = rowRuns(&edgeRun, edgeEnd, y);
        int lo = x1, hi = x0;
        widen(full, x0, x1, &lo, &hi);
        widen(edges, x0, x1, &lo, &hi);
        if (lo >= hi)
            continue;
        quint32 *line = reinterpret_cast<quint32 *>(image.scanLine(y + shift.y())) + shift.x();
        const quint32 *laid = pixels.data() - x0;
        if (oneToOne) {
            const int sy = copiedRow(y, target, sh);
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
            const auto [a, b, f] = rowTaps(y, target, sh);
            const quint32 *ra = reinterpret_cast<const quint32 *>(picture.constScanLine(a));
            const quint32 *rb = reinterpret_cast<const quint32 *>(picture.constScanLine(b));
            if (shrunk)
                mixBothInto(ra, rb, *cols, lo - x0, hi - x0, f, pixels.data());
            else
                mixThenAcross(ra, rb, f, lo, hi);
        }
        // Wholly covered runs are replaced (an RGB32 picture's alpha is already full); edge pixels mixed by coverage.
        for (const coverage::Run *r = full.begin; r != full.end; ++r) {
            const int begin = std::max(r->x, x0), stop = std::min(r->x + r->length, x1);
            if (begin >= stop)
                continue;
            if (alpha == 255)
                std::memcpy(line + begin, laid + begin, size_t(stop - begin) * 4);
            else
                mixOver(line + begin, laid + begin, stop - begin, alpha, alphaMask);
        }
        for (const coverage::Run *r = edges.begin; r != edges.end; ++r) {
            const int begin = std::max(r->x, x0), stop = std::min(r->x + r->length, x1);
            const uchar *k = values + r->offset - r->x;
            for (int x = begin; x < stop; ++x) {
                const quint32 w = alpha == 255 ? k[x] : (k[x] * alpha + 127) / 255;
                line[x] = interpolate255(laid[x], w, overBlack ? 0xff000000u : line[x], 255 - w) | alphaMask;
            }
        }
    }
}

void clearAround(QImage &image, QPoint shift, const QRect &reach, const Cover &cover)
{
    const QRect area = reach & image.rect().translated(-shift);
    if (area.isEmpty())
        return;
    const coverage::Run *fullRun = firstRun(cover.full, area.top());
    const coverage::Run *fullEnd = cover.full.runs.constData() + cover.full.runs.size();
    const coverage::Run *edgeRun = firstRun(cover.edges, area.top());
    const coverage::Run *edgeEnd = cover.edges.runs.constData() + cover.edges.runs.size();
    std::vector<std::pair<int, int>> covered;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        covered.clear();
        for (const RowRuns row : {rowRuns(&fullRun, fullEnd, y), rowRuns(&edgeRun, edgeEnd, y)}) {
            for (const coverage::Run *r = row.begin; r != row.end; ++r)
                covered.emplace_back(r->x, r->x + r->length);
        }
        std::sort(covered.begin(), covered.end());
        quint32 *line = reinterpret_cast<quint32 *>(image.scanLine(y + shift.y())) + shift.x();
        int x = area.left();
        for (const auto &[from, to] : covered) {
            if (from > x)
                std::fill(line + x, line + std::min(from, area.right() + 1), 0xff000000u);
            x = std::max(x, to);
        }
        if (x <= area.right())
            std::fill(line + x, line + area.right() + 1, 0xff000000u);
    }
}

QImage *directTarget(QPainter &painter)
{
    if (!painter.isActive() || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !painter.testRenderHint(QPainter::SmoothPixmapTransform))
        return nullptr;
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image || device->devicePixelRatio() != 1)
        return nullptr;
    QImage *image = static_cast<QImage *>(device);
    if ((image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied) ||
        !image->isDetached())
        return nullptr;
    return image;
}

bool drawScaled(QPainter &painter, const QImage &picture, const QRectF &target)
{
    QImage *image = directTarget(painter);
    if (!image || picture.format() != QImage::Format_RGB32 || painter.testRenderHint(QPainter::Antialiasing))
        return false;
    const QTransform m = painter.deviceTransform();
    auto whole = [](double v) { return v == std::floor(v) && std::abs(v) < 1e8; };
    if (m.type() > QTransform::TxTranslate || !whole(m.dx()) || !whole(m.dy()))
        return false;
    for (const double v : {target.left(), target.top(), target.right(), target.bottom()}) {
        if (!(std::abs(v) < 1e8))
            return false;
    }
    // The pixels the raster engine fills for a rectangle without antialiasing: edges rounded to whole pixels, halves
    // up.
    const int x0 = int(std::floor(target.left() + 0.5)), x1 = int(std::floor(target.right() + 0.5));
    const int y0 = int(std::floor(target.top() + 0.5)), y1 = int(std::floor(target.bottom() + 0.5));
    if (x0 < x1 && y0 < y1)
        drawThrough(*image, QPoint(int(m.dx()), int(m.dy())), QRect(x0, y0, x1 - x0, y1 - y0), picture, target, nullptr,
                    painter.opacity());
    return true;
}

} // namespace zonescale
