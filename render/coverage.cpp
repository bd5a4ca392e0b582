#include "render/coverage.h"

#include "render/caches.h"
#include "render/drawingmode.h"
#include "render/fillcoverage.h"
#include "render/kernels/kernels.h"
#include "render/simd.h"

#include <QHash>
#include <QPaintDevice>
#include <QRgba64>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace coverage {

namespace {

// x * a / 255 per 8-bit channel, rounded as Qt's raster engine rounds it.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}

// The widest kernels the processor has, looked up once per replay: a border's mask is thousands of short runs.
struct Kernels
{
    bool avx2 = false;
    bool sse2 = false;
    static Kernels active()
    {
        Kernels k;
#if defined(LUMIVANE_X86_DISPATCH)
        k.avx2 = simd::hasAvx2();
#endif
#if defined(LUMIVANE_SSE2)
        k.sse2 = simd::hasSse2();
#endif
        return k;
    }
};

// The premultiplied colour scaled by each coverage value laid over dst in source-over, as the raster engine fills a
// solid colour through coverage.
void blendSolid(quint32 *dst, const uchar *cov, int n, quint32 color, Kernels kernels)
{
    int i = 0;
#if defined(LUMIVANE_X86_DISPATCH)
    if (kernels.avx2)
        i = kernels::avx2::blendSolid(dst, cov, n, color);
#endif
#if defined(LUMIVANE_SSE2)
    // Four at a time: border bands and text strokes are mostly short runs, which eight at a time leaves to this loop.
    if (i < n && kernels.sse2)
        i += kernels::sse2::blendSolid(dst + i, cov + i, n - i, color);
#endif
    const bool opaque = qAlpha(color) == 255;
    for (; i < n; ++i) {
        if (opaque && cov[i] == 255) {
            dst[i] = color;
            continue;
        }
        const quint32 source = byteMul(color, cov[i]);
        const quint32 keep = qAlpha(~source);
        dst[i] = keep ? source + byteMul(dst[i], keep) : source;
    }
}

// blendSolid over wholly covered pixels: the colour itself where it is opaque.
void fillSolid(quint32 *dst, int n, quint32 color, Kernels kernels)
{
    if (!qAlpha(~color)) {
        std::fill_n(dst, n, color);
        return;
    }
    // Through blendSolid's own arithmetic, wide where the processor has it.
    static const std::vector<uchar> full(256, 255);
    for (int i = 0; i < n; i += 256)
        blendSolid(dst + i, full.data(), std::min(256, n - i), color, kernels);
}

Mask failedMask()
{
    Mask m;
    m.failed = true;
    return m;
}

} // namespace

bool replayable(const QPainter &painter)
{
    return drawing::fast() && blendsExactly(painter);
}

bool blendsExactly(const QPainter &painter)
{
    if (!painter.isActive() || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image || device->devicePixelRatio() != 1)
        return false;
    const QImage::Format format = static_cast<const QImage *>(device)->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

QRectF deviceBounds(const QPainterPath &path, const QTransform &transform, double margin)
{
    return transform.map(path).controlPointRect().adjusted(-margin, -margin, margin, margin);
}

Rasterizer::Rasterizer(const QSize &deviceSize, const QTransform &transform, bool antialiased, const QPainterPath *clip)
    : deviceSize(deviceSize), transform(transform), antialiased(antialiased),
      clip(clip ? new QPainterPath(*clip) : nullptr)
{
}

Rasterizer::~Rasterizer()
{
    painter.reset();
}

QRect Rasterizer::pixels(const QRectF &area) const
{
    if (!(area.width() > 0 && area.height() > 0))
        return QRect();
    return QRectF(area.intersected(QRectF(QPointF(0, 0), QSizeF(deviceSize)))).toAlignedRect() &
           QRect(QPoint(0, 0), deviceSize);
}

void Rasterizer::useClipFill(const Mask &fill)
{
    if (!clip || !coverage::crowded(*clip, transform))
        return;
    crowded = 1;
    clipCoverage.assign(size_t(deviceSize.width()) * size_t(deviceSize.height()), 0);
    const QRect device(QPoint(0, 0), deviceSize);
    for (const Run &run : fill.runs) {
        const QRect row = QRect(run.x, run.y, run.length, 1) & device;
        if (row.isEmpty())
            continue;
        uchar *to = clipCoverage.data() + size_t(row.y()) * size_t(deviceSize.width()) + size_t(row.x());
        if (run.offset == kSolidRun)
            std::memset(to, 255, size_t(row.width()));
        else
            std::memcpy(to, fill.values.constData() + run.offset + (row.x() - run.x), size_t(row.width()));
    }
}

bool Rasterizer::cutByCrowdedClip()
{
    if (!clip)
        return false;
    if (crowded < 0) {
        crowded = coverage::crowded(*clip, transform) ? 1 : 0;
        if (crowded)
            useClipFill(filled(*clip, transform, QRect(QPoint(0, 0), deviceSize)));
    }
    return crowded > 0;
}

Mask Rasterizer::take(const QRectF &area, const Paint &paint)
{
    const QRect r = pixels(area);
    if (r.isEmpty())
        return Mask();
    const bool cut = cutByCrowdedClip();
    if (!clip || cut) {
        const qsizetype needed = qsizetype(r.width()) * qsizetype(r.height());
        if (work.isNull() || qsizetype(work.width()) * work.height() < needed) {
            work = QImage();
            work = caches::newImage(QSize(r.width(), r.height()), QImage::Format_ARGB32_Premultiplied);
            if (work.isNull())
                return failedMask();
        }
        QImage image(work.bits(), r.width(), r.height(), qsizetype(r.width()) * 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, antialiased);
            // Only the whole-pixel position changes: the primitive lands on the same fractions of a pixel.
            p.setTransform(transform * QTransform::fromTranslate(-r.x(), -r.y()));
            paint(p);
        }
        if (cut) {
            return extract(image, image.rect(), r.topLeft(),
                           clipCoverage.data() + size_t(r.y()) * size_t(deviceSize.width()) + size_t(r.x()),
                           deviceSize.width());
        }
        return extract(image, image.rect(), r.topLeft());
    }
    if (!painter) {
        // One scratch image of the device's size serves the clipped rasterizers in turn, each take leaving it clear.
        if (!scratch)
            scratch.reset(new caches::Scratch(deviceSize));
        if (scratch->image().isNull())
            return failedMask();
        painter.reset(new QPainter(&scratch->image()));
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
        painter->setTransform(transform);
        painter->setClipPath(*clip);
    }
    painter->save();
    paint(*painter);
    painter->restore();
    const QImage &image = scratch->image();
    Mask mask = extract(image, r, QPoint(0, 0));
    // Cleared for the next primitive; the painter writes into the same buffer.
    uchar *bits = const_cast<uchar *>(image.constBits());
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memset(bits + qsizetype(y) * image.bytesPerLine() + qsizetype(r.x()) * 4, 0, size_t(r.width()) * 4);
    return mask;
}

namespace {

// Device columns a strip spans: wide enough that its rows hold few edges, narrow enough that a long text makes many.
constexpr int kStripWidth = 128;

struct Figure
{
    QPainterPath path;
    int left;  // device columns the figure's marks can reach, relative to the mask's left edge
    int right; // one past
};

// path's closed subpaths, each with the columns its marks reach, element for element as in path.
QList<Figure> figuresOf(const QPainterPath &path, const QTransform &transform, double reach, int originX)
{
    QList<Figure> figures;
    QPainterPath current;
    auto finish = [&] {
        if (current.isEmpty())
            return;
        const QRectF box = transform.mapRect(current.controlPointRect());
        figures.append({current, int(std::floor(box.left() - reach)) - originX - 1,
                        int(std::ceil(box.right() + reach)) - originX + 1});
        current = QPainterPath();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            finish();
            current.setFillRule(path.fillRule());
            current.moveTo(e.x, e.y);
        } else if (e.isLineTo()) {
            current.lineTo(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            current.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            i += 2;
        }
    }
    finish();
    return figures;
}

} // namespace

Mask Rasterizer::takeStriped(const QRectF &area, const QPainterPath &path, double reach, const PathPaint &paint)
{
    const QRect r = pixels(area);
    if (clip || r.width() <= 2 * kStripWidth || !(reach >= 0 && reach < kStripWidth))
        return take(area, [&](QPainter &p) { paint(p, path); });
    const QList<Figure> figures = figuresOf(path, transform, reach, r.x());

    // Each strip is drawn from the figures that reach it, on a picture wide enough to hold those figures whole: a
    // pixel's coverage depends only on the figures over it, and a figure cut by the picture's edge would be clipped
    // where the whole drawing does not clip it. Only the strip's own columns are kept.
    struct Strip
    {
        int x, width, left, right;
        QPainterPath path;
    };
    QList<Strip> strips;
    int widest = 0;
    for (int x = 0; x < r.width(); x += kStripWidth) {
        Strip strip{x, std::min(kStripWidth, r.width() - x), x, x + std::min(kStripWidth, r.width() - x), {}};
        strip.path.setFillRule(path.fillRule());
        for (const Figure &figure : figures) {
            if (figure.right <= strip.x || figure.left >= strip.x + strip.width)
                continue;
            strip.path.addPath(figure.path);
            strip.left = std::min(strip.left, figure.left);
            strip.right = std::max(strip.right, figure.right);
        }
        if (strip.path.isEmpty())
            continue;
        strip.left = std::max(strip.left, 0);
        strip.right = std::min(strip.right, r.width());
        widest = std::max(widest, strip.right - strip.left);
        strips.append(strip);
    }

    QImage work = caches::newImage(QSize(std::max(widest, 1), r.height()), QImage::Format_ARGB32_Premultiplied);
    if (work.isNull())
        return failedMask();
    // The strips' covered stretches in strip order, then put in rows; a stretch cut by a strip's edge is joined again.
    struct Piece
    {
        qint32 x, y, length;
        qsizetype from;
    };
    std::vector<Piece> pieces;
    QByteArray stripValues;
    for (const Strip &strip : strips) {
        const int width = strip.right - strip.left;
        QImage piece(work.bits(), width, r.height(), work.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        piece.fill(Qt::transparent);
        {
            QPainter p(&piece);
            p.setRenderHint(QPainter::Antialiasing, antialiased);
            // Whole-pixel moves only: every figure lands on the same fractions of a pixel as in the whole drawing.
            p.setTransform(transform * QTransform::fromTranslate(-r.x() - strip.left, -r.y()));
            paint(p, strip.path);
        }
        for (int y = 0; y < r.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(piece.constScanLine(y)) + (strip.x - strip.left);
            for (int x = 0; x < strip.width;) {
                while (x < strip.width && !(line[x] >> 24))
                    ++x;
                const int start = x;
                while (x < strip.width && (line[x] >> 24))
                    stripValues.append(char(line[x++] >> 24));
                if (x > start)
                    pieces.push_back({r.x() + strip.x + start, r.y() + y, x - start, stripValues.size() - (x - start)});
            }
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.y < b.y; });
    Mask mask;
    if (pieces.empty())
        return mask;
    mask.values.reserve(stripValues.size());
    int left = INT_MAX, right = INT_MIN;
    for (const Piece &piece : pieces) {
        left = std::min(left, piece.x);
        right = std::max(right, piece.x + piece.length - 1);
        const qint32 offset = qint32(mask.values.size());
        mask.values.append(stripValues.constData() + piece.from, piece.length);
        Run *last = mask.runs.isEmpty() ? nullptr : &mask.runs.last();
        if (last && last->y == piece.y && last->x + last->length == piece.x)
            last->length += piece.length;
        else
            mask.runs.append({piece.x, piece.y, piece.length, offset});
    }
    mask.rect = QRect(left, pieces.front().y, right - left + 1, pieces.back().y - pieces.front().y + 1);
    return mask;
}

Mask Rasterizer::extract(const QImage &image, const QRect &rect, QPoint origin, const uchar *cut, qsizetype cutStride)
{
    // Keep only the covered part: bounds are generous, memory is not. One pass: the runs and their bounds together.
    Mask mask;
    int top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
    std::vector<char> values;
    for (int y = 0; y < rect.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(rect.y() + y)) + rect.x();
        const uchar *c = cut ? cut + qsizetype(y) * cutStride : nullptr;
        // A pixel's coverage, cut by the clip's as the raster engine intersects antialiased spans with a clip's.
        auto at = [&](int x) -> uint {
            const uint a = line[x] >> 24;
            if (!c || !a)
                return a;
            const uint v = a * c[x];
            return (v + (v >> 8) + 0x80) >> 8;
        };
        int x = 0;
        while (x < rect.width()) {
            while (x < rect.width() && !(line[x] >> 24 && at(x)))
                ++x;
            const int start = x;
            for (uint v; x < rect.width() && (v = at(x)) != 0; ++x)
                values.push_back(char(v));
            if (x > start) {
                mask.runs.append({origin.x() + rect.x() + start, origin.y() + rect.y() + y, x - start,
                                  qint32(values.size()) - (x - start)});
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, start);
                right = std::max(right, x - 1);
            }
        }
    }
    if (bottom < top)
        return mask;
    mask.values = QByteArray(values.data(), qsizetype(values.size()));
    mask.rect = QRect(origin.x() + rect.x() + left, origin.y() + rect.y() + top, right - left + 1, bottom - top + 1);
    return mask;
}

namespace {

// mask's value runs with the gaps of a few pixels between neighbours on a row filled with zero coverage, which
// blends nothing: the band of a many-cornered outline is cut into pieces of a few pixels on every row (by its
// teeth, or by the later segments of a walk that cover it wholly), each laid one pixel at a time, where the whole
// stretch goes through the wide kernels.
Mask bridged(const Mask &mask)
{
    // Longer gaps stay: blending nothing costs as much as blending.
    constexpr int kWidestGap = 8;
    Mask out;
    out.rect = mask.rect;
    out.failed = mask.failed;
    out.runs.reserve(mask.runs.size());
    out.values.reserve(mask.values.size());
    for (const Run &run : mask.runs) {
        if (run.offset == kSolidRun) {
            out.runs.append(run);
            continue;
        }
        Run *last = out.runs.isEmpty() ? nullptr : &out.runs.last();
        const int gap = last ? run.x - (last->x + last->length) : -1;
        if (last && last->offset != kSolidRun && last->y == run.y && gap >= 0 && gap <= kWidestGap) {
            out.values.append(gap, '\0');
            out.values.append(mask.values.constData() + run.offset, run.length);
            last->length += gap + run.length;
            continue;
        }
        out.runs.append({run.x, run.y, run.length, qint32(out.values.size())});
        out.values.append(mask.values.constData() + run.offset, run.length);
    }
    return out;
}

} // namespace

Mask compacted(const Mask &source)
{
    // Shorter stretches stay as values: a run costs more bytes than a few values.
    constexpr int kShortest = 32;
    const Mask mask = bridged(source);
    Mask out;
    out.rect = mask.rect;
    out.failed = mask.failed;
    const uchar *values = reinterpret_cast<const uchar *>(mask.values.constData());
    for (const Run &run : mask.runs) {
        if (run.offset == kSolidRun) {
            out.runs.append(run);
            continue;
        }
        const uchar *v = values + run.offset;
        int k = 0;
        while (k < run.length) {
            // The next stretch of values, up to a wholly covered stretch long enough to stand alone.
            int start = k;
            int solidFrom = -1;
            while (k < run.length) {
                if (v[k] == 255) {
                    int e = k;
                    while (e < run.length && v[e] == 255)
                        ++e;
                    if (e - k >= kShortest) {
                        solidFrom = k;
                        break;
                    }
                    k = e;
                } else {
                    ++k;
                }
            }
            if (k > start) {
                out.runs.append({run.x + start, run.y, k - start, qint32(out.values.size())});
                out.values.append(reinterpret_cast<const char *>(v + start), k - start);
            }
            if (solidFrom >= 0) {
                int e = solidFrom;
                while (e < run.length && v[e] == 255)
                    ++e;
                out.runs.append({run.x + solidFrom, run.y, e - solidFrom, kSolidRun});
                k = e;
            }
        }
    }
    return out;
}

Mask rasterize(const QSize &deviceSize, const QTransform &transform, bool antialiased, const QRectF &area,
               const QPainterPath *clip, const Paint &paint)
{
    Rasterizer rasterizer(deviceSize, transform, antialiased, clip);
    return rasterizer.take(area, paint);
}

quint32 solidColor(const QColor &color, double opacity)
{
    // The raster engine truncates the painter's opacity to 1/256 steps.
    const int intOpacity = int(opacity * 256);
    if (intOpacity <= 0)
        return 0;
    QRgba64 c = color.rgba64();
    if (intOpacity < 256)
        c.setAlpha(quint16((quint32(c.alpha()) * quint32(intOpacity)) >> 8));
    return qPremultiply(c).toArgb32();
}

void replay(QImage &image, const Mask &mask, const QColor &color, double opacity, QPoint offset, const QRect &limit)
{
    if (!mask.rect.isEmpty())
        replay(image, mask, solidColor(color, opacity), offset, limit);
}

void replay(QImage &image, const Mask &mask, quint32 c, QPoint offset, const QRect &limit)
{
    if (mask.rect.isEmpty() || qAlpha(c) == 0)
        return; // a fully transparent solid colour draws nothing in source-over
    QRect area = mask.rect.translated(offset) & image.rect();
    if (!limit.isNull())
        area &= limit;
    if (area.isEmpty())
        return;
    // The painter writes into the buffer it took when it began; so does this, without detaching.
    uchar *bits = const_cast<uchar *>(image.constBits());
    const qsizetype stride = image.bytesPerLine();
    const uchar *values = reinterpret_cast<const uchar *>(mask.values.constData());
    // A band of the frame shows a few rows of a large mask (a ticker's): its runs are found from the first row shown.
    const Run *end = mask.runs.constData() + mask.runs.size();
    const Run *first = mask.runs.constData();
    if (first != end && first->y < area.top() - offset.y())
        first = std::lower_bound(first, end, area.top() - offset.y(), [](const Run &run, int y) { return run.y < y; });
    const Kernels kernels = Kernels::active();
    for (const Run *r = first; r != end; ++r) {
        const Run &run = *r;
        const int y = run.y + offset.y();
        if (y > area.bottom())
            break;
        const int x0 = std::max(area.left(), run.x + offset.x());
        const int x1 = std::min(area.right() + 1, run.x + offset.x() + run.length);
        if (x0 >= x1)
            continue;
        quint32 *line = reinterpret_cast<quint32 *>(bits + qsizetype(y) * stride) + x0;
        if (run.offset == kSolidRun)
            fillSolid(line, x1 - x0, c, kernels);
        else
            blendSolid(line, values + run.offset + (x0 - run.x - offset.x()), x1 - x0, c, kernels);
    }
}

void replay(QPainter &painter, const Mask &mask, const QColor &color, QPoint offset, const QRect &limit)
{
    QImage *image = static_cast<QImage *>(painter.device());
    replay(*image, mask, color, painter.opacity(), offset, limit);
}

namespace {
thread_local QRect currentWindow;
} // namespace

QRect frameWindow(const QSize &deviceSize)
{
    return currentWindow.isNull() ? QRect(QPoint(0, 0), deviceSize) : currentWindow;
}

FrameWindow::FrameWindow(const QRect &window) : saved(currentWindow)
{
    currentWindow = window;
}

FrameWindow::~FrameWindow()
{
    currentWindow = saved;
}

bool complete(const QList<Mask> &group)
{
    for (const Mask &m : group) {
        if (m.failed)
            return false;
    }
    return true;
}

qint64 groupBytes(const QByteArray &key, const QList<Mask> &group)
{
    qint64 bytes = key.size() + 64;
    for (const Mask &m : group)
        bytes += m.bytes();
    return bytes;
}

} // namespace coverage
