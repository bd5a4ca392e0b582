/*
 * Scales a picture onto frame rows and lays it through a coverage mask, writing pixels directly. A
 * mask is first split into wholly covered runs, which can be copied, and edge runs, which are
 * mixed by coverage. The drawing then walks both lists down the rows with one cursor each,
 * building only the span of pixels a row needs. The same cover tells which pixels around the
 * picture to blacken, and a painter in a plain enough state can be served without any cover. Runs
 * must be sorted by row, because the cursors only move forward.
 */
#include "render/zonescale.h"

#include "render/drawmath.h"
#include "render/kernels/kernels.h"
#include "render/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zonescale {

namespace {

using pixelmath::interpolate255;

// pixels laid over line at alpha (0..255), as the raster engine lays an opaque picture under a painter opacity.
void mixOver(quint32 *line, const quint32 *pixels, int n, quint32 alpha, quint32 alphaMask)
{
    // The kernel returns how many pixels it has done and the plain loop finishes the rest, or does
    // the whole row when there is no AVX2.
    int i = 0;
#if defined(LUMIVANE_X86_DISPATCH)
    if (simd::hasAvx2())
        i = kernels::avx2::mixOver(line, pixels, n, alpha, alphaMask);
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

// The cursor goes through the list once for all rows together, so rows must be asked for in rising
// order. A row without runs gives begin equal to end.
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

// Callers start with lo = x1 and hi = x0, an inverted span. A run wholly outside leaves it empty:
// with x0 = 0 and x1 = 40, a run at 50 gives lo = hi = 40. Beside other runs it can only make the
// span wider, still within x0..x1.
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
    // The position must be whole as well as the size equal, since a half-pixel shift already mixes
    // neighbours. The limit of 1e9 keeps the later conversions to int in range.
    return std::abs(target.width() - picture.width()) < 1e-9 && std::abs(target.height() - picture.height()) < 1e-9 &&
           target.x() == std::floor(target.x()) && target.y() == std::floor(target.y()) && std::abs(target.x()) < 1e9 &&
           std::abs(target.y()) < 1e9;
}

// The picture row a one-to-one placement copies onto frame row y.
int copiedRow(int y, const QRectF &target, int height)
{
    // Frame rows beyond the picture repeat its edge row: a 5-row picture placed at 10 gives row 4
    // for frame row 17.
    return std::clamp(y - int(target.y()), 0, height - 1);
}

// The two picture rows (and the weight of the second) mixed for frame row y, the picture height rows tall over
// target.
drawmath::Taps rowTaps(int y, const QRectF &target, int height)
{
    // Pixel centres are matched, hence the two halves. For 100 rows shown over 50 from the top,
    // frame row 0 falls at 0.5 * 2 - 0.5 = 0.5, midway between picture rows 0 and 1.
    return drawmath::taps((y + 0.5 - target.y()) * (height / target.height()) - 0.5, height);
}

} // namespace

// Uses the same helpers as drawThrough, so the rows named here are the ones the drawing reads; a
// change to the sampling belongs in those helpers.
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
        // Cuts the run wherever coverage changes between 255 and less: values 255, 255, 128, 255
        // become a full run of 2, an edge run of 1 and a full run of 1.
        for (int i = 0; i < run.length;) {
            const bool full = values[run.offset + i] == 255;
            int stop = i + 1;
            while (stop < run.length && (values[run.offset + stop] == 255) == full)
                ++stop;
            if (full) {
                // The offset stays 0 because the values of full runs are not stored.
                cover.full.runs.append({run.x + i, run.y, stop - i, 0});
            } else {
                // The offset is the size before the append below, which is where this run's values
                // will start.
                cover.edges.runs.append({run.x + i, run.y, stop - i, qint32(cover.edges.values.size())});
                cover.edges.values.append(reinterpret_cast<const char *>(values + run.offset + i), stop - i);
            }
            i = stop;
        }
    }
    return cover;
}

// clip, target and cover share the frame's coordinates; shift is added to reach the image's
// pixels, so with a vertical shift of -100 frame row 120 is written to image row 20.
void drawThrough(QImage &image, QPoint shift, const QRect &clip, const QImage &picture, const QRectF &target,
                 const Cover *cover, double opacity, bool overBlack)
{
    // The raster engine keeps the painter's opacity in 1/256 steps and mixes pictures by 255ths of it.
    const quint32 alpha = quint32((std::clamp(int(std::lround(opacity * 256)), 0, 256) * 255) >> 8);
    // Opacity 1 gives 255, the plain copying case, and 0.5 gives 128 * 255 >> 8 = 127. Anything
    // that rounds to 0 of 256 steps leaves the image untouched.
    if (alpha == 0)
        return;
    if (picture.isNull() || picture.format() != QImage::Format_RGB32 ||
        (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied))
        return;
    // The image's bounds are brought into frame coordinates, which keeps every row and column
    // written below inside the image.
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
    // Written as !(dw > 0) so that a NaN size leaves here too, before it is divided by.
    if (area.isEmpty() || !(dw > 0) || !(dh > 0) || !std::isfinite(dw) || !std::isfinite(dh))
        return;
    const int sw = picture.width(), sh = picture.height();
    const int x0 = area.left(), x1 = area.right() + 1, n = x1 - x0;
    const double stepX = sw / dw;
    const bool oneToOne = isOneToOne(picture.size(), target);
    const std::shared_ptr<const scaler::Columns> cols =
        oneToOne ? nullptr : scaler::columnsFor(scaler::Placement{x0, n, sw, target.x(), stepX, 0.5, true});
    const int firstSource = oneToOne ? 0 : cols->from.front();
    // Each column mixes its source pixel with the next one, hence the 2: first pixels 10 to 49
    // need columns 10 to 50, a span of 41.
    const int sourceSpan = oneToOne ? 0 : cols->from.back() + 2 - firstSource;
    std::vector<quint32> pixels(static_cast<size_t>(n));
    // An RGB32 image must keep its top byte full, so it is forced on; a premultiplied image keeps
    // the alpha that the mix yields.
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
        // Moved back so that the buffer is indexed by picture column: m[firstSource] is mixed[0].
        quint32 *m = mixed.data() - firstSource;
        scaler::mixRowsInto(m + s0, ra + s0, rb + s0, last - s0, f);
        // A single-column picture's pair reaches past its edge: the edge again.
        for (int s = last; s < s1; ++s)
            m[s] = m[last - 1];
        scaler::across(m, 0, *cols, lo - x0, hi - x0, pixels.data(), true);
    };

    const coverage::Run *fullRun = firstRun(c.full, area.top());
    const coverage::Run *fullEnd = c.full.runs.constData() + c.full.runs.size();
    const coverage::Run *edgeRun = firstRun(c.edges, area.top());
    const coverage::Run *edgeEnd = c.edges.runs.constData() + c.edges.runs.size();
    const uchar *values = reinterpret_cast<const uchar *>(c.edges.values.constData());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Below the last run of both lists nothing more can be drawn.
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
        // Indexed by frame column, like line: laid[x0] is pixels[0].
        const quint32 *laid = pixels.data() - x0;
        if (oneToOne) {
            const int sy = copiedRow(y, target, sh);
            const quint32 *src = reinterpret_cast<const quint32 *>(picture.constScanLine(sy));
            const int dx = int(target.x());
            // When the span lies inside the picture its row is read in place, without a copy:
            // placed at 100, laid[100] is src[0].
            if (lo - dx >= 0 && hi - dx <= sw) {
                laid = src - dx;
            } else {
                // Frame columns outside the picture repeat its edge.
                for (int x = lo; x < hi; ++x)
                    pixels[size_t(x - x0)] = src[std::clamp(x - dx, 0, sw - 1)];
            }
        } else {
            // Only columns lo to hi are computed. The rest of pixels still holds earlier rows, so
            // the loops below must stay within the runs that set lo and hi.
            const auto [a, b, f] = rowTaps(y, target, sh);
            const quint32 *ra = reinterpret_cast<const quint32 *>(picture.constScanLine(a));
            const quint32 *rb = reinterpret_cast<const quint32 *>(picture.constScanLine(b));
            if (shrunk)
                scaler::acrossBoth(ra, rb, *cols, lo - x0, hi - x0, f, pixels.data());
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
            // Moved back by the run's start, so that k[x] is the coverage of frame column x.
            const uchar *k = values + r->offset - r->x;
            for (int x = begin; x < stop; ++x) {
                // Coverage and opacity multiply, rounded to the nearest: coverage 128 at alpha 127
                // gives 16383 / 255 = 64.
                const quint32 w = alpha == 255 ? k[x] : (k[x] * alpha + 127) / 255;
                line[x] = interpolate255(laid[x], w, overBlack ? 0xff000000u : line[x], 255 - w) | alphaMask;
            }
        }
    }
}

// Edge pixels count as covered and are left alone, so they keep whatever they hold; drawThrough
// with overBlack mixes them against black without reading it.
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
        // Full and edge runs come from separate lists but alternate along the row; the single
        // sweep below needs them from left to right.
        std::sort(covered.begin(), covered.end());
        quint32 *line = reinterpret_cast<quint32 *>(image.scanLine(y + shift.y())) + shift.x();
        int x = area.left();
        for (const auto &[from, to] : covered) {
            if (from > x)
                std::fill(line + x, line + std::min(from, area.right() + 1), 0xff000000u);
            // The maximum keeps x from stepping back when a run starts before the area or overlaps
            // one already passed.
            x = std::max(x, to);
        }
        if (x <= area.right())
            std::fill(line + x, line + area.right() + 1, 0xff000000u);
    }
}

QImage *directTarget(QPainter &painter)
{
    // Writing pixels directly bypasses the painter, so any state it would apply that the direct
    // way does not follow rules this out.
    if (!painter.isActive() || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !painter.testRenderHint(QPainter::SmoothPixmapTransform))
        return nullptr;
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image || device->devicePixelRatio() != 1)
        return nullptr;
    QImage *image = static_cast<QImage *>(device);
    // scanLine on a shared image makes a copy first, and the writes would then miss the buffer the
    // active painter draws on.
    if ((image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied) ||
        !image->isDetached())
        return nullptr;
    return image;
}

// False means nothing was painted and the caller has to draw the picture itself. True is also
// returned when the target rounds to no pixels at all.
bool drawScaled(QPainter &painter, const QImage &picture, const QRectF &target)
{
    QImage *image = directTarget(painter);
    if (!image || picture.format() != QImage::Format_RGB32 || painter.testRenderHint(QPainter::Antialiasing))
        return false;
    const QTransform m = painter.deviceTransform();
    auto whole = [](double v) { return v == std::floor(v) && std::abs(v) < 1e8; };
    if (m.type() > QTransform::TxTranslate || !whole(m.dx()) || !whole(m.dy()))
        return false;
    // The negated test turns away NaN along with values too large for the conversions to int
    // below.
    for (const double v : {target.left(), target.top(), target.right(), target.bottom()}) {
        if (!(std::abs(v) < 1e8))
            return false;
    }
    // The pixels the raster engine fills for a rectangle without antialiasing: edges rounded to whole pixels, halves
    // up.
    const int x0 = int(std::floor(target.left() + 0.5)), x1 = int(std::floor(target.right() + 0.5));
    // Edges at 10.4 and 20.5 round to 10 and 21, which fills pixels 10 to 20. Only the clip is
    // rounded; the exact target is passed on, so the sampling keeps its fractions.
    const int y0 = int(std::floor(target.top() + 0.5)), y1 = int(std::floor(target.bottom() + 0.5));
    if (x0 < x1 && y0 < y1)
        drawThrough(*image, QPoint(int(m.dx()), int(m.dy())), QRect(x0, y0, x1 - x0, y1 - y0), picture, target, nullptr,
                    painter.opacity());
    return true;
}

} // namespace zonescale
