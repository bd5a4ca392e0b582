/*
 * Draws antialiased strokes, rings, discs, gradients and scaled pictures straight into the 32-bit
 * pixels of an image. canvasFor takes over an active painter's target when its state is simple
 * enough, canvasOn wraps an image, and the shapes then work on the resulting Canvas in its own
 * pixel coordinates. Strokes, rings, discs and convex polygons fill a row of float weights and
 * hand it to blendSpan, which lays premultiplied paint; the fills and drawScaled write pixels
 * themselves. Writes are bounded by the clip alone, so it must lie inside the image. Where a
 * vector kernel runs first, a plain loop finishes what it leaves.
 */
#include "render/effects/raster.h"

#include "render/drawmath.h"
#include "render/kernels/kernels.h"
#include "render/scaler.h"

#include <QPaintDevice>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace effects::raster {

namespace {

// A colour premultiplied by its alpha and the canvas opacity, channels 0..255 as floats (b, g, r, a as stored).
struct Paint
{
    float c[4];
};

Paint paintOf(const Canvas &canvas, const QColor &color, double alpha = 1)
{
    // The three alphas multiply before the clamp, and the channels stay fractional until level
    // rounds them: red 200 at a total alpha of 0.5 is stored as 100, with 127.5 in the alpha
    // channel.
    const QColor rgb = color.toRgb();
    const float a = float(std::clamp(rgb.alphaF() * alpha * canvas.opacity, 0.0, 1.0));
    return Paint{{float(rgb.blue()) * a, float(rgb.green()) * a, float(rgb.red()) * a, 255.0f * a}};
}

using pixelmath::addSaturated;
using pixelmath::byteMul;

// src must already be premultiplied: source-over adds it unscaled to what its alpha leaves of dst.
// alphaMask is 0xff000000 for targets without an alpha channel, which keeps their unused byte at
// 255, and 0 otherwise.
inline quint32 blendPixel(quint32 dst, quint32 src, Blend blend, quint32 alphaMask)
{
    if (blend == Blend::Plus)
        return addSaturated(dst, src) | alphaMask;
    return (src + byteMul(dst, 255 - (src >> 24))) | alphaMask;
}

// The paint's channels as whole levels, and the paint at weight k (in [0, 1]) as the vector kernels compute it.
inline quint32 level(float channel)
{
    // Adding a half before truncation rounds to nearest, which holds because channels are never
    // negative here.
    return quint32(short(channel + 0.5f));
}

inline quint32 pack(const Paint &p, float k)
{
    // The weight is counted in 256ths, so k = 1 gives 256 and returns each level unchanged, while
    // k = 0.5 turns level 200 into 200 * 128 >> 8 = 100. A k above 1 would let a channel spill
    // into its neighbour.
    const quint32 w = quint32(std::lrint(k * 256.0f));
    return (((level(p.c[3]) * w) >> 8) << 24) | (((level(p.c[2]) * w) >> 8) << 16) | (((level(p.c[1]) * w) >> 8) << 8) |
           ((level(p.c[0]) * w) >> 8);
}

// Lays paint weighted by w[x] (in [0, 1]) on the pixels x0 .. x1 of row y; w is indexed by device column.
void blendSpan(const Canvas &c, int y, const float *w, int x0, int x1, const Paint &paint)
{
    quint32 *line = c.line(y);
    const quint32 alphaMask = c.opaqueTarget ? 0xff000000u : 0u;
    // x is the hand-over point: a kernel returns the first column it has not done, so the next
    // narrower kernel, and at last the plain loop, carries on there and no pixel is blended twice.
    int x = x0;
#if defined(LUMIVANE_SSE2)
    if (simd::hasSse2()) {
        const short cb = short(level(paint.c[0])), cg = short(level(paint.c[1]));
        const short cr = short(level(paint.c[2])), ca = short(level(paint.c[3]));
        // Two copies of the paint as 16-bit lanes, in b, g, r, a order from the lowest lane up to
        // match the pixels in memory.
        const __m128i colour = _mm_set_epi16(ca, cr, cg, cb, ca, cr, cg, cb);
        const bool plus = c.blend == Blend::Plus;
#if defined(LUMIVANE_X86_DISPATCH)
        if (simd::hasAvx2())
            x = kernels::avx2::blendSpan(line, w, x, x1, colour, plus, alphaMask);
#endif
        x = kernels::sse2::blendSpan(line, w, x, x1, colour, plus, alphaMask);
    }
#endif
    for (; x < x1; ++x) {
        const float k = w[x];
        // Zero weights skip the write altogether, and the cap at 1 keeps pack within its range.
        if (k > 0.0f)
            line[x] = blendPixel(line[x], pack(paint, std::min(k, 1.0f)), c.blend, alphaMask);
    }
}

inline float clampUnit(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// One straight piece of a stroke in device pixels.
struct Segment
{
    float ax, ay;  // start
    float dx, dy;  // end minus start
    float invLen2; // 1 / |d|², 0 for a point
    float ux, uy;  // unit direction (square ends)
    float halfLen; // half the length (square ends)
    // The vertical extent of the bare centre line; strokeSegments adds the pen's reach to it.
    float top, bottom;
};

// Precomputes what the coverage loops need per pixel: (10, 10) to (14, 13) gives d = (4, 3),
// invLen2 = 0.04, direction (0.8, 0.6) and halfLen 2.5. A zero-length piece gets invLen2 = 0, so
// the nearest point is its start, and the direction (1, 0), so its square form is aligned with the
// axes.
Segment segment(QPointF a, QPointF b)
{
    Segment s;
    s.ax = float(a.x());
    s.ay = float(a.y());
    s.dx = float(b.x() - a.x());
    s.dy = float(b.y() - a.y());
    const float len2 = s.dx * s.dx + s.dy * s.dy;
    s.invLen2 = len2 > 0 ? 1.0f / len2 : 0.0f;
    const float len = std::sqrt(len2);
    s.ux = len > 0 ? s.dx / len : 1.0f;
    s.uy = len > 0 ? s.dy / len : 0.0f;
    s.halfLen = len / 2;
    s.top = std::min(s.ay, s.ay + s.dy);
    s.bottom = std::max(s.ay, s.ay + s.dy);
    return s;
}

// The x range where the horizontal line y meets the convex polygon pts (false when it misses).
bool rowSpan(const QPointF *pts, int n, double y, double *lo, double *hi)
{
    // Starting from an inverted range means that a row meeting no edge leaves lo above hi, which
    // callers may test instead of the result.
    double a = INFINITY, b = -INFINITY;
    for (int i = 0; i < n; ++i) {
        const QPointF &p = pts[i];
        const QPointF &q = pts[(i + 1) % n];
        // A positive product means that both ends lie strictly on one side of the row. An end
        // exactly on the row gives 0 and counts, so a row through a single vertex still yields a
        // span.
        if ((p.y() - y) * (q.y() - y) > 0)
            continue;
        // An edge lying along the row contributes both of its ends; the interpolation below would
        // divide by zero for it.
        if (p.y() == q.y()) {
            a = std::min({a, p.x(), q.x()});
            b = std::max({b, p.x(), q.x()});
            continue;
        }
        // For an edge from (0, 0) to (10, 20) and y = 5 this gives 0 + 5 * 10 / 20 = 2.5.
        const double x = p.x() + (y - p.y()) * (q.x() - p.x()) / (q.y() - p.y());
        a = std::min(a, x);
        b = std::max(b, x);
    }
    *lo = a;
    *hi = b;
    return a <= b;
}

// Pixel columns whose centres lie in [lo, hi], within the clip.
inline bool columns(const Canvas &c, double lo, double hi, int *x0, int *x1)
{
    *x0 = std::max(c.clip.left(), int(std::ceil(std::max(lo - 0.5, -1e9))));
    *x1 = std::min(c.clip.right() + 1, int(std::floor(std::min(hi - 0.5, 1e9))) + 1);
    // x1 is exclusive. With lo = 2.5 and hi = 5.4 the range is 2 to 5, that is columns 2, 3 and 4
    // with centres 2.5, 3.5 and 4.5. The limits of 1e9 keep the conversion to int in range for
    // far-off shapes.
    return *x0 < *x1;
}

// Stroke coverage of one segment on row centre py for pixels [x0, x1), kept as the maximum with what is there (the
// union of the pieces of one stroke, so joins are not laid twice).
void segmentCoverage(const Segment &s, float reach, bool square, float py, int x0, int x1, float *cov)
{
    const float qy = py - s.ay;
    if (!square) {
#if defined(LUMIVANE_SSE2)
        // The kernel moves x0 past the columns it has covered, and the loop below does the
        // remaining ones by the same formula.
        if (simd::hasSse2())
            x0 = kernels::sse2::pieceCoverage({s.ax, s.ay, s.dx, s.dy, s.invLen2}, reach, py, x0, x1, cov);
#endif
        for (int x = x0; x < x1; ++x) {
            const float qx = float(x) + 0.5f - s.ax;
            // t is where the pixel centre projects onto the segment, 0 at the start and 1 at the
            // end. Clamping it makes pixels beyond an end measure their distance to the end point,
            // which is what rounds the ends.
            const float t = std::clamp((qx * s.dx + qy * s.dy) * s.invLen2, 0.0f, 1.0f);
            const float ex = qx - t * s.dx;
            const float ey = qy - t * s.dy;
            // reach is the radius plus half a pixel, so coverage falls from 1 to 0 across the
            // pixel around the edge: with radius 2, a distance of 1.5 gives 1, 2 gives 0.5 and 2.5
            // gives 0.
            const float k = clampUnit(reach - std::sqrt(ex * ex + ey * ey));
            cov[x] = std::max(cov[x], k);
        }
        return;
    }
    for (int x = x0; x < x1; ++x) {
        const float qx = float(x) + 0.5f - s.ax;
        // along is how far the pixel lies beyond the nearer end, negative between the ends, and
        // across is its distance from the centre line. The larger of the two measures distance in
        // a square sense, so the ends are flat and stick out by the radius.
        const float along = std::abs(qx * s.ux + qy * s.uy - s.halfLen) - s.halfLen;
        const float across = std::abs(qx * s.uy - qy * s.ux);
        const float k = clampUnit(reach - std::max(along, across));
        cov[x] = std::max(cov[x], k);
    }
}

// The union of round-ended (or square-ended) segments radius r around, in device pixels, laid in paint.
void strokeSegments(const Canvas &c, const std::vector<Segment> &segments, float r, bool square, const Paint &paint)
{
    if (segments.empty() || c.clip.isEmpty())
        return;
    const float reach = r + 0.5f;
    // The corner of a square end lies up to the square root of 2 times reach from the end point
    // when the piece runs diagonally, so rows must be searched that much further out.
    const float pad = square ? reach * 1.4143f : reach;
    float top = INFINITY, bottom = -INFINITY;
    for (const Segment &s : segments) {
        top = std::min(top, s.top);
        bottom = std::max(bottom, s.bottom);
    }
    const int y0 = std::max(c.clip.top(), int(std::floor(std::max(top - pad - 0.5f, -1e9f))));
    const int y1 = std::min(c.clip.bottom() + 1, int(std::ceil(std::min(bottom + pad + 0.5f, 1e9f))));
    if (y0 >= y1)
        return;
    // One weight per clip column, starting at zero. cov is offset by the clip's left edge so that
    // it can be indexed by canvas column, as blendSpan expects; only columns inside the clip may
    // be touched.
    std::vector<float> row(size_t(c.clip.width()), 0.0f);
    float *cov = row.data() - c.clip.left();
    for (int y = y0; y < y1; ++y) {
        const float py = float(y) + 0.5f;
        // lo and hi gather the columns touched by any piece on this row, so that blending and
        // clearing stay within them.
        int lo = INT_MAX, hi = INT_MIN;
        for (const Segment &s : segments) {
            if (py < s.top - pad || py > s.bottom + pad)
                continue;
            // The piece's outline grown by the ramp: a rectangle around the segment, and round ends.
            const float ex = square ? s.ux * reach : 0.0f;
            const float ey = square ? s.uy * reach : 0.0f;
            const float nx = -s.uy * reach, ny = s.ux * reach;
            const QPointF quad[4] = {
                QPointF(s.ax - ex + nx, s.ay - ey + ny), QPointF(s.ax + s.dx + ex + nx, s.ay + s.dy + ey + ny),
                QPointF(s.ax + s.dx + ex - nx, s.ay + s.dy + ey - ny), QPointF(s.ax - ex - nx, s.ay - ey - ny)};
            double a = INFINITY, b = -INFINITY;
            // The result can be ignored, since a miss leaves a above b and the check after this
            // block tests that.
            rowSpan(quad, 4, py, &a, &b);
            if (!square) {
                for (const float cy : {s.ay, s.ay + s.dy}) {
                    const float dy = py - cy;
                    if (std::abs(dy) <= reach) {
                        const float cx = cy == s.ay ? s.ax : s.ax + s.dx;
                        const float half = std::sqrt(reach * reach - dy * dy);
                        a = std::min(a, double(cx - half));
                        b = std::max(b, double(cx + half));
                    }
                }
            }
            int x0, x1;
            if (!(a <= b) || !columns(c, a, b, &x0, &x1))
                continue;
            segmentCoverage(s, reach, square, py, x0, x1, cov);
            lo = std::min(lo, x0);
            hi = std::max(hi, x1);
        }
        // Paint is laid once per row, after the pieces are merged, so a translucent stroke does
        // not darken where they overlap. The touched weights must then go back to zero, because
        // segmentCoverage keeps the maximum with what it finds and would carry this row into the
        // next.
        if (lo < hi) {
            blendSpan(c, y, cov, lo, hi, paint);
            std::fill(cov + lo, cov + hi, 0.0f);
        }
    }
}

// Pens thinner than a device pixel are drawn one pixel wide, as the raster engine draws them.
inline float penRadius(const Canvas &c, double width)
{
    return float(std::max(width * c.scale(), 1.0) / 2);
}

} // namespace

// Pen widths and radii have no direction, so they take the geometric mean of the two scales: sx =
// 2 and sy = 8 give 4. A ring therefore stays a circle under uneven scaling, although its centre
// is mapped with each scale separately.
double Canvas::scale() const
{
    return std::sqrt(std::abs(sx * sy));
}

// Returns false, with *canvas untouched, when the painter is in a state the routines here do not
// reproduce; the caller then has to draw another way. On success the canvas holds a raw pointer
// into the painter's image, so it is valid only while that image keeps its pixels in place.
bool canvasFor(QPainter &painter, const QRectF &rect, Canvas *canvas)
{
    if (!painter.isActive() || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    QPaintDevice *device = painter.device();
    // This test is what makes the cast to QImage below valid.
    if (!device || device->devType() != QInternal::Image)
        return false;
    QImage *image = static_cast<QImage *>(device);
    // Both accepted formats store 32-bit pixels whose channels can be blended directly. The image
    // must be unshared because bits() deep-copies a shared one, which would move its pixels away
    // from under the active painter.
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) || !image->isDetached() ||
        image->devicePixelRatio() != 1.0)
        return false;
    // Only translation and positive scaling pass, so rectangles stay upright and unmirrored.
    // Writing the tests as !(x > 0) also turns away NaN.
    const QTransform m = painter.deviceTransform();
    if (m.type() > QTransform::TxScale || !(m.m11() > 0) || !(m.m22() > 0))
        return false;

    auto pixels = [](const QRectF &r) {
        const double l = std::clamp(r.left(), -1e9, 1e9), t = std::clamp(r.top(), -1e9, 1e9);
        const double rr = std::clamp(r.right(), -1e9, 1e9), b = std::clamp(r.bottom(), -1e9, 1e9);
        // Halves round up whatever the sign, so a rectangle moved by whole pixels covers the same pixels, moved.
        auto edge = [](double v) { return int(std::floor(v + 0.5)); };
        // The right and bottom of a QRect built from two points are inclusive, hence the - 1: a
        // span from 1.5 to 4.5 has edges 2 and 5 and covers pixels 2, 3 and 4.
        return QRect(QPoint(edge(l), edge(t)), QPoint(edge(rr) - 1, edge(b) - 1));
    };
    QRect clip = image->rect() & pixels(m.mapRect(rect));
    if (painter.hasClipping()) {
        // A Canvas can only hold a rectangular clip. The path is accepted if it equals the path of
        // its own bounding box, and anything else, such as a rounded or combined clip, is refused.
        const QPainterPath path = m.map(painter.clipPath());
        const QRectF bounds = path.boundingRect();
        QPainterPath box;
        box.addRect(bounds);
        if (!(path == box))
            return false;
        clip &= pixels(bounds);
    }
    // The rectangle's corner is split into whole pixels and a remainder: 10.25 becomes a shift of
    // 10 and ox = 0.25, and -3.5 becomes -4 and 0.5. Canvas coordinates then start near the
    // corner, so the single-precision arithmetic of the shapes works on small numbers wherever the
    // rectangle lies on the device.
    const double ox = m.m11() * rect.x() + m.dx();
    const double oy = m.m22() * rect.y() + m.dy();
    const int shiftX = int(std::clamp(std::floor(ox), -1e9, 1e9));
    const int shiftY = int(std::clamp(std::floor(oy), -1e9, 1e9));
    canvas->bits = image->bits();
    canvas->bytesPerLine = image->bytesPerLine();
    canvas->opaqueTarget = format == QImage::Format_RGB32;
    // The clip moves into the same shifted coordinates. An invalid one becomes an empty QRect,
    // which the drawing functions test first, so drawing outside the image does nothing.
    canvas->clip = clip.isValid() ? clip.translated(-shiftX, -shiftY) : QRect();
    canvas->shiftX = shiftX;
    canvas->shiftY = shiftY;
    canvas->sx = m.m11();
    canvas->sy = m.m22();
    canvas->ox = ox - shiftX;
    canvas->oy = oy - shiftY;
    canvas->opacity = std::clamp(painter.opacity(), 0.0, 1.0);
    canvas->blend = Blend::SourceOver;
    canvas->smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    return true;
}

// Wraps a whole image as a canvas with the given scales; what is not set here keeps the Canvas
// defaults. The image must hold 32-bit pixels and must outlive the canvas, which keeps only a
// pointer to them.
Canvas canvasOn(QImage &image, double sx, double sy)
{
    Canvas c;
    // bits() detaches a shared image first, so drawing on the canvas does not change other copies
    // of it.
    c.bits = image.bits();
    c.bytesPerLine = image.bytesPerLine();
    c.opaqueTarget = image.format() == QImage::Format_RGB32;
    c.clip = image.rect();
    c.sx = sx;
    c.sy = sy;
    return c;
}

void fill(const Canvas &c, const QColor &color)
{
    if (c.clip.isEmpty())
        return;
    const Paint paint = paintOf(c, color);
    // The colour is the same everywhere, so it is packed once at full weight.
    const quint32 src = pack(paint, 1.0f);
    const quint32 alphaMask = c.opaqueTarget ? 0xff000000u : 0u;
    for (int y = c.clip.top(); y <= c.clip.bottom(); ++y) {
        quint32 *line = c.line(y);
        // An opaque source-over colour hides what lies below, so the row is overwritten without
        // being read.
        if (c.blend == Blend::SourceOver && (src >> 24) == 255) {
            std::fill(line + c.clip.left(), line + c.clip.right() + 1, src | alphaMask);
            continue;
        }
        for (int x = c.clip.left(); x <= c.clip.right(); ++x)
            line[x] = blendPixel(line[x], src, c.blend, alphaMask);
    }
}

void stroke(const Canvas &c, const QPointF *points, int count, bool closed, double width, const QColor &color, Cap cap)
{
    // A width of zero or NaN draws nothing, while a tiny positive one is later raised to one pixel
    // by penRadius.
    if (count < 1 || c.clip.isEmpty() || !(width > 0))
        return;
    std::vector<Segment> segments;
    segments.reserve(size_t(count));
    const QPointF first = c.map(points[0]);
    QPointF previous = first;
    for (int i = 1; i < count; ++i) {
        const QPointF p = c.map(points[i]);
        segments.push_back(segment(previous, p));
        previous = p;
    }
    // Two points are already joined by their one piece, so a closing piece is added from three
    // points on.
    if (closed && count > 2)
        segments.push_back(segment(previous, first));
    // A single point becomes a zero-length piece, which strokes as a dot of the pen's size.
    if (segments.empty())
        segments.push_back(segment(first, first));
    // Square ends are used for a stroke of one piece only. Longer polylines are stroked with round
    // pieces, whose overlap forms the joins, so their two outer ends are round whatever cap was
    // asked for.
    strokeSegments(c, segments, penRadius(c, width), cap == Cap::Square && segments.size() == 1, paintOf(c, color));
}

// Lays a faint halo 3.2 times as wide, then the line itself on top. The halo's alpha replaces the
// colour's own rather than scaling it: a colour at 0.8 still gets a halo at 0.22, while the canvas
// opacity applies to both.
void glowStroke(const Canvas &c, const QPointF *points, int count, bool closed, const QColor &color, double width)
{
    QColor halo = color;
    halo.setAlphaF(0.22f);
    stroke(c, points, count, closed, 3.2 * width, halo);
    stroke(c, points, count, closed, width, color);
}

void ring(const Canvas &c, const QPointF &centre, double radius, double width, const QColor &color)
{
    // A radius of 0 is allowed and gives a dot; negative and NaN values are turned away.
    if (c.clip.isEmpty() || !(width > 0) || !(radius >= 0))
        return;
    const QPointF m = c.map(centre);
    const float cx = float(m.x()), cy = float(m.y());
    const float rho = float(radius * c.scale());
    const float reach = penRadius(c, width) + 0.5f;
    // The band in which coverage can be above zero. With a radius of 10 and a width of 2 at scale
    // 1, reach is 1.5 and the band runs from 8.5 to 11.5. inner is negative when the pen fills the
    // middle.
    const float outer = rho + reach, inner = rho - reach;
    const int y0 = std::max(c.clip.top(), int(std::floor(std::max(cy - outer, -1e9f))));
    const int y1 = std::min(c.clip.bottom() + 1, int(std::ceil(std::min(cy + outer, 1e9f))));
    const Paint paint = paintOf(c, color);
    std::vector<float> row(size_t(std::max(0, c.clip.width())), 0.0f);
    float *cov = row.data() - c.clip.left();
    for (int y = y0; y < y1; ++y) {
        const float dy = float(y) + 0.5f - cy;
        if (std::abs(dy) > outer)
            continue;
        const float xo = std::sqrt(outer * outer - dy * dy);
        // xi is half the chord through the hole, or -1 where the row misses it. A row through the
        // hole is then drawn as two spans, left and right, so a large ring does not visit its
        // empty inside; other rows are one span.
        const float xi = inner > 0 && std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : -1.0f;
        const float spans[2][2] = {{cx - xo, xi >= 0 ? cx - xi : cx + xo}, {cx + xi, cx + xo}};
        for (int s = 0; s < (xi >= 0 ? 2 : 1); ++s) {
            int x0, x1;
            if (!columns(c, spans[s][0], spans[s][1], &x0, &x1))
                continue;
            for (int x = x0; x < x1; ++x) {
                const float dx = float(x) + 0.5f - cx;
                // Coverage is assigned, not merged, because the two spans share no pixel. The
                // buffer needs no clearing either, as exactly the weights passed to blendSpan were
                // written just before.
                cov[x] = clampUnit(reach - std::abs(std::sqrt(dx * dx + dy * dy) - rho));
            }
            blendSpan(c, y, cov, x0, x1, paint);
        }
    }
}

// The same two passes as glowStroke, halo first, so rings and lines glow alike.
void glowRing(const Canvas &c, const QPointF &centre, double radius, const QColor &color, double width)
{
    QColor halo = color;
    halo.setAlphaF(0.22f);
    ring(c, centre, radius, 3.2 * width, halo);
    ring(c, centre, radius, width, color);
}

// Draws a disc whose weight follows stops, given as fractions of the radius in ascending order. No
// edge ramp is added, so the rim is soft only if the last stops fade out.
void softDisc(const Canvas &c, const QPointF &centre, double radius, const QColor &color, const Stop *stops, int count)
{
    if (c.clip.isEmpty() || !(radius > 0) || count < 1)
        return;
    // Alpha by distance from the centre, in the 1024 steps the raster engine's gradient tables have.
    constexpr int kSteps = 1024;
    float alpha[kSteps + 1];
    for (int i = 0; i <= kSteps; ++i) {
        const double at = double(i) / kSteps;
        // Finds the alpha at this distance, holding the first stop's value before it and the last
        // one's after it. With stops (0, 1), (0.5, 0.4) and (1, 0), at = 0.75 passes the second
        // stop and then mixes halfway to the third, giving 0.2. Stops at the same place make a
        // sharp step, with no division by their zero distance.
        double a = stops[0].alpha;
        for (int s = 1; s < count; ++s) {
            if (at >= stops[s].at) {
                a = stops[s].alpha;
            } else {
                if (at > stops[s - 1].at) {
                    const double f = (at - stops[s - 1].at) / (stops[s].at - stops[s - 1].at);
                    a = stops[s - 1].alpha + (stops[s].alpha - stops[s - 1].alpha) * f;
                }
                break;
            }
        }
        alpha[i] = float(a);
    }
    const Paint paint = paintOf(c, color);
    const QPointF m = c.map(centre);
    const float cx = float(m.x()), cy = float(m.y());
    const float rho = float(radius * c.scale());
    // Converts a pixel distance to a table step: half the radius gives step 512.
    const float toStep = kSteps / rho;
    std::vector<float> row(size_t(c.clip.width()), 0.0f);
    float *weight = row.data() - c.clip.left();
    const int y0 = std::max(c.clip.top(), int(std::floor(std::max(cy - rho, -1e9f))));
    const int y1 = std::min(c.clip.bottom() + 1, int(std::ceil(std::min(cy + rho, 1e9f))));
    for (int y = y0; y < y1; ++y) {
        const float dy = float(y) + 0.5f - cy;
        if (std::abs(dy) >= rho)
            continue;
        const float half = std::sqrt(rho * rho - dy * dy);
        int x0, x1;
        if (!columns(c, cx - half, cx + half, &x0, &x1))
            continue;
        for (int x = x0; x < x1; ++x) {
            const float dx = float(x) + 0.5f - cx;
            // Rounding can carry a pixel at the rim slightly past the last step, so the index is
            // capped.
            weight[x] = alpha[std::min(kSteps, int(std::sqrt(dx * dx + dy * dy) * toStep))];
        }
        blendSpan(c, y, weight, x0, x1, paint);
    }
}

// Fills a convex polygon of 3 to 8 points, given in either winding, with one colour whose alpha
// runs from alpha0 at from to alpha1 at to and is held beyond both.
void convexGradient(const Canvas &c, const QPointF *points, int count, const QColor &color, const QPointF &from,
                    double alpha0, const QPointF &to, double alpha1)
{
    if (c.clip.isEmpty() || count < 3 || count > 8)
        return;
    QPointF p[8];
    double area = 0;
    for (int i = 0; i < count; ++i)
        p[i] = c.map(points[i]);
    // The sum is twice the signed area. Its sign tells the winding, which decides the way the
    // normals below must point; a polygon of zero area has no inside and is dropped.
    for (int i = 0; i < count; ++i)
        area += p[i].x() * p[(i + 1) % count].y() - p[(i + 1) % count].x() * p[i].y();
    if (area == 0)
        return;
    // Outward unit normals: each pixel's signed distance to the outline is the largest over the edges.
    float nx[8], ny[8], nd[8];
    for (int i = 0; i < count; ++i) {
        const QPointF e = p[(i + 1) % count] - p[i];
        const double len = std::hypot(e.x(), e.y());
        const double sign = area > 0 ? 1 : -1;
        nx[i] = len > 0 ? float(sign * e.y() / len) : 0.0f;
        ny[i] = len > 0 ? float(-sign * e.x() / len) : 0.0f;
        nd[i] = nx[i] * float(p[i].x()) + ny[i] * float(p[i].y());
    }
    const QPointF g0 = c.map(from), g1 = c.map(to);
    const double gx = g1.x() - g0.x(), gy = g1.y() - g0.y();
    const double g2 = gx * gx + gy * gy;
    // Sets up f = kx * x + ky * y + k0, which is 0 at from and 1 at to. For a gradient from (0, 0)
    // to (0, 10), ky is 0.1 and a pixel centre at y = 5 gets 0.5. If both points coincide, f is 0
    // and alpha0 applies everywhere.
    const float kx = g2 > 0 ? float(gx / g2) : 0.0f, ky = g2 > 0 ? float(gy / g2) : 0.0f;
    const float k0 = -(kx * float(g0.x()) + ky * float(g0.y()));
    const float a0 = float(alpha0), a1 = float(alpha1);
    const Paint paint = paintOf(c, color);
    std::vector<float> row(size_t(c.clip.width()), 0.0f);
    float *weight = row.data() - c.clip.left();

    double top = INFINITY, bottom = -INFINITY;
    for (int i = 0; i < count; ++i) {
        top = std::min(top, p[i].y());
        bottom = std::max(bottom, p[i].y());
    }
    const int y0 = std::max(c.clip.top(), int(std::floor(std::max(top - 1, -1e9))));
    const int y1 = std::min(c.clip.bottom() + 1, int(std::ceil(std::min(bottom + 1, 1e9))));
    for (int y = y0; y < y1; ++y) {
        const float py = float(y) + 0.5f;
        double lo = INFINITY, hi = -INFINITY;
        // The edge ramp reaches into neighbouring rows, so the span is taken from lines one pixel
        // above and below the centre, clamped to the polygon so that rows just outside it still
        // find its tip.
        for (const double line : {std::clamp(double(py) - 1, top, bottom), std::clamp(double(py) + 1, top, bottom)}) {
            double a, b;
            if (rowSpan(p, count, line, &a, &b)) {
                lo = std::min(lo, a);
                hi = std::max(hi, b);
            }
        }
        // A corner between those two lines may stick out further than either of them shows, so it
        // widens the span too.
        for (int i = 0; i < count; ++i) {
            if (std::abs(p[i].y() - py) <= 1) {
                lo = std::min(lo, p[i].x());
                hi = std::max(hi, p[i].x());
            }
        }
        int x0, x1;
        if (!(lo <= hi) || !columns(c, lo - 1, hi + 1, &x0, &x1))
            continue;
        for (int x = x0; x < x1; ++x) {
            const float px = float(x) + 0.5f;
            float outside = -INFINITY;
            for (int i = 0; i < count; ++i)
                outside = std::max(outside, nx[i] * px + ny[i] * py - nd[i]);
            const float f = clampUnit(kx * px + ky * py + k0);
            // outside is negative within the polygon. Coverage is 1 from half a pixel inside, 0.5
            // on the outline and 0 from half a pixel outside, and it is then scaled by the
            // gradient's alpha.
            weight[x] = clampUnit(0.5f - outside) * (a0 + (a1 - a0) * f);
        }
        blendSpan(c, y, weight, x0, x1, paint);
    }
}

namespace {

// A gradient's colours in the raster engine's 1024 steps, premultiplied by their alpha and the canvas opacity.
constexpr int kGradientSteps = 1024;
// Mixing happens on premultiplied channels, so a stop's colour counts in proportion to its alpha:
// opaque red halfway to transparent gives 127.5 in both red and alpha.
Paint mixPaint(const Paint &p, const Paint &q, float f)
{
    Paint m = p;
    for (int k = 0; k < 4; ++k)
        m.c[k] += (q.c[k] - p.c[k]) * f;
    return m;
}

inline quint32 packLevels(const Paint &p)
{
    return (level(p.c[3]) << 24) | (level(p.c[2]) << 16) | (level(p.c[1]) << 8) | level(p.c[0]);
}

std::vector<quint32> gradientTable(const Canvas &c, const double *at, const QColor *colors, int count)
{
    std::vector<Paint> paints;
    for (int s = 0; s < count; ++s)
        paints.push_back(paintOf(c, colors[s]));
    std::vector<quint32> table(kGradientSteps + 1);
    for (int i = 0; i <= kGradientSteps; ++i) {
        const double pos = double(i) / kGradientSteps;
        // s ends at the last stop reached, which needs positions in ascending order. With stops at
        // 0, 0.5 and 1, step 256 is at 0.25 and mixes the first two colours half and half. Beyond
        // the last stop its colour is held, and stops at equal positions are passed over together,
        // so the divisor below is not zero.
        int s = 0;
        while (s + 1 < count && pos >= at[s + 1])
            ++s;
        Paint p = paints[size_t(s)];
        if (s + 1 < count && pos > at[s])
            p = mixPaint(p, paints[size_t(s + 1)], float((pos - at[s]) / (at[s + 1] - at[s])));
        table[size_t(i)] = packLevels(p);
    }
    return table;
}

} // namespace

// Colours the whole clip, not just the strip between from and to: pixels beyond either point take
// the end colours.
void linearFill(const Canvas &c, const QPointF &from, const QPointF &to, const double *at, const QColor *colors,
                int count)
{
    if (c.clip.isEmpty() || count < 1)
        return;
    const std::vector<quint32> table = gradientTable(c, at, colors, count);
    const QPointF g0 = c.map(from), g1 = c.map(to);
    const double gx = g1.x() - g0.x(), gy = g1.y() - g0.y();
    const double g2 = gx * gx + gy * gy;
    // These turn a position directly into table steps. From (0, 0) to (512, 0) kx is 2, so pixel
    // 100 gets 2 * 100.5 + 0.5 = 201.5 and uses step 201. If the points coincide, each pixel gets
    // step 0.
    const double kx = g2 > 0 ? gx / g2 * kGradientSteps : 0, ky = g2 > 0 ? gy / g2 * kGradientSteps : 0;
    const double k0 = -(kx * g0.x() + ky * g0.y());
    const quint32 alphaMask = c.opaqueTarget ? 0xff000000u : 0u;
    // Opaque colours laid source-over replace the pixels; the steps are found for a whole row first.
    bool replace = c.blend == Blend::SourceOver;
    for (const quint32 colour : table)
        replace &= (colour >> 24) == 255;
    std::vector<int> steps(size_t(c.clip.width()));
    const float fkx = float(kx);
    for (int y = c.clip.top(); y <= c.clip.bottom(); ++y) {
        quint32 *line = c.line(y);
        // The row's share of the step is computed once; the added half makes the later truncation
        // round to nearest.
        const float rowStart = float(ky * (y + 0.5) + k0) + 0.5f;
        const int left = c.clip.left();
        const int n = c.clip.width();
        for (int i = 0; i < n; ++i) {
            const float step = fkx * (float(left + i) + 0.5f) + rowStart;
            // The clamp keeps the index inside the table's 1025 entries before it is converted to
            // int.
            steps[size_t(i)] = int(std::min(std::max(step, 0.0f), float(kGradientSteps)));
        }
        if (replace) {
            for (int i = 0; i < n; ++i)
                line[left + i] = table[size_t(steps[size_t(i)])] | alphaMask;
        } else {
            for (int i = 0; i < n; ++i)
                line[left + i] = blendPixel(line[left + i], table[size_t(steps[size_t(i)])], c.blend, alphaMask);
        }
    }
}

// Fills a rectangle with a vertical gradient whose ends are given apart from the rectangle, so
// several rectangles can show parts of one common gradient.
void rectFill(const Canvas &c, const QRectF &rect, const QColor &colorTop, double gradientTop,
              const QColor &colorBottom, double gradientBottom)
{
    if (c.clip.isEmpty() || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    const QPointF a = c.map(rect.topLeft()), b = c.map(rect.bottomRight());
    // Rounding outwards takes in the pixels that the rectangle covers only in part; their weights
    // are worked out below.
    const int x0 = std::max(c.clip.left(), int(std::floor(std::max(a.x(), -1e9))));
    const int x1 = std::min(c.clip.right() + 1, int(std::ceil(std::min(b.x(), 1e9))));
    const int y0 = std::max(c.clip.top(), int(std::floor(std::max(a.y(), -1e9))));
    const int y1 = std::min(c.clip.bottom() + 1, int(std::ceil(std::min(b.y(), 1e9))));
    if (x0 >= x1 || y0 >= y1)
        return;
    const Paint paintTop = paintOf(c, colorTop), paintBottom = paintOf(c, colorBottom);
    const double top = c.map(QPointF(0, gradientTop)).y(), bottom = c.map(QPointF(0, gradientBottom)).y();
    const double toStep = bottom != top ? kGradientSteps / (bottom - top) : 0;
    std::vector<float> row(size_t(x1 - x0));
    // The weight is the width of the overlap between pixel and rectangle: a left edge at 2.25
    // gives pixel 2 a weight of 0.75. Multiplied by the row's own overlap, this is the exact area
    // covered.
    for (int x = x0; x < x1; ++x)
        row[size_t(x - x0)] = float(std::clamp(std::min(b.x(), x + 1.0) - std::max(a.x(), double(x)), 0.0, 1.0));
    const quint32 alphaMask = c.opaqueTarget ? 0xff000000u : 0u;
    for (int y = y0; y < y1; ++y) {
        const float across = float(std::clamp(std::min(b.y(), y + 1.0) - std::max(a.y(), double(y)), 0.0, 1.0));
        // The colour of the gradient table's step for this row, as the whole-frame gradient fills have it.
        const double step = std::clamp((y + 0.5 - top) * toStep, 0.0, double(kGradientSteps));
        const quint32 src = packLevels(mixPaint(paintTop, paintBottom, float(int(step + 0.5)) / kGradientSteps));
        // The packed colour is unpacked to whole levels again, so the weighted edge pixels start
        // from the same rounded colour as the filled inside.
        const Paint paint{{float(src & 0xff), float((src >> 8) & 0xff), float((src >> 16) & 0xff), float(src >> 24)}};
        quint32 *line = c.line(y);
        int x = x0;
        // The rectangle's inside, where an opaque colour simply replaces the pixels.
        if (across >= 1.0f && (src >> 24) == 255 && c.blend == Blend::SourceOver) {
            // The partly covered pixels on the left are blended, the full ones are overwritten in
            // one go, and x is left at the first partly covered pixel on the right for the general
            // loop to finish.
            while (x < x1 && row[size_t(x - x0)] < 1.0f) {
                line[x] = blendPixel(line[x], pack(paint, row[size_t(x - x0)]), c.blend, alphaMask);
                ++x;
            }
            int end = x1;
            while (end > x && row[size_t(end - 1 - x0)] < 1.0f)
                --end;
            std::fill(line + x, line + end, src | alphaMask);
            x = end;
        }
        for (; x < x1; ++x) {
            const float k = row[size_t(x - x0)] * across;
            if (k > 0.0f)
                line[x] = blendPixel(line[x], pack(paint, k), c.blend, alphaMask);
        }
    }
}

namespace {

using kernels::Landing;

// Rows a and b of the horizontally scaled picture mixed with weight f of b, laid on line; all-transparent groups of
// the picture leave the target untouched.
void verticalBlend(quint32 *line, const quint32 *a, const quint32 *b, int n, quint32 f, const Landing &land)
{
    int i = 0;
#if defined(LUMIVANE_SSE2)
    if (simd::hasSse2()) {
#if defined(LUMIVANE_X86_DISPATCH)
        if (simd::hasAvx2()) {
            i = kernels::avx2::verticalBlend(line, a, b, n, f, land);
            // Moving the pointers past the finished pixels lets the next kernel and the plain loop
            // count from 0 again.
            line += i;
            a += i;
            b += i;
            n -= i;
        }
#endif
        i = kernels::sse2::verticalBlend(line, a, b, n, f, land);
    }
#endif
    for (; i < n; ++i) {
        // Two clear pixels add nothing, so the target is not read or written. In copy mode the
        // pixel is still stored, since there the row replaces the target.
        if (!land.copy && (a[i] | b[i]) == 0)
            continue;
        quint32 src = pixelmath::mixRows(a[i], b[i], f);
        if (land.copy) {
            line[i] = src | land.alphaMask;
            continue;
        }
        // Opacity is in 256ths and scales two channels per multiplication, the masks keeping them
        // apart: 128 halves all four. At 256 the step would change nothing and is skipped.
        if (land.opacity < 256) {
            src = ((((src & 0xff00ff) * land.opacity) >> 8) & 0xff00ff) |
                  ((((src >> 8) & 0xff00ff) * land.opacity) & 0xff00ff00);
        }
        line[i] = blendPixel(line[i], src, land.plus ? Blend::Plus : Blend::SourceOver, land.alphaMask);
    }
}

// The first pixel of src[from, to) that is not clear (fully transparent), or to: eight at a time where it can, as a
// sparse effect's rows are mostly clear.
int clearFrom(const quint32 *src, int from, int to)
{
    int i = from;
#if defined(LUMIVANE_SSE2)
    if (simd::hasSse2())
        i = kernels::sse2::clearFrom(src, from, to);
#endif
    // Settles the exact pixel from where the kernel stopped, or does the whole search without one.
    while (i < to && src[i] == 0)
        ++i;
    return i;
}

// One past the last pixel of src[from, to) that is not clear, or from.
int clearBefore(const quint32 *src, int from, int to)
{
    int i = to;
#if defined(LUMIVANE_SSE2)
    if (simd::hasSse2())
        i = kernels::sse2::clearBefore(src, from, to);
#endif
    while (i > from && src[i - 1] == 0)
        --i;
    return i;
}

} // namespace

// Copies the backdrop's rows y0 up to y1, cut to the clip, over the canvas, and does nothing when
// there is none. It overwrites, so it has to run before anything is drawn on those rows. The
// backdrop must hold 32-bit pixels and cover the clip once shifted by beneathX and beneathY.
void layBeneath(const Canvas &c, int y0, int y1)
{
    if (!c.beneath || c.clip.isEmpty())
        return;
    const size_t bytes = size_t(c.clip.width()) * 4;
    for (int y = std::max(y0, c.clip.top()); y < std::min(y1, c.clip.bottom() + 1); ++y) {
        const quint32 *from =
            reinterpret_cast<const quint32 *>(c.beneath->constScanLine(y + c.beneathY)) + c.clip.left() + c.beneathX;
        std::memcpy(c.line(y) + c.clip.left(), from, bytes);
    }
}

// Scales picture onto target and blends it. Once the clip is known not to be empty, the exits
// still lay the backdrop, so the clip shows it where the picture is missing or does not reach.
void drawScaled(const Canvas &c, const QImage &picture, const QRectF &target)
{
    if (c.clip.isEmpty())
        return;
    if (picture.isNull() ||
        (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied))
        return layBeneath(c);
    const QPointF topLeft = c.map(target.topLeft());
    const QPointF bottomRight = c.map(target.bottomRight());
    const double dw = bottomRight.x() - topLeft.x();
    const double dh = bottomRight.y() - topLeft.y();
    if (!(dw > 0) || !(dh > 0))
        return layBeneath(c);
    int x0, x1;
    // The tiny amount taken off the right edge leaves out a pixel whose centre lies exactly on it,
    // while one exactly on the left edge is kept. Two pictures sharing an edge thus cover each
    // pixel once. The rows follow the same rule.
    if (!columns(c, topLeft.x(), bottomRight.x() - 1e-9, &x0, &x1))
        return layBeneath(c);
    const int y0 = std::max(c.clip.top(), int(std::ceil(std::max(topLeft.y() - 0.5, -1e9))));
    const int y1 = std::min(c.clip.bottom() + 1, int(std::floor(std::min(bottomRight.y() - 0.5 - 1e-9, 1e9))) + 1);
    if (y0 >= y1)
        return layBeneath(c);
    layBeneath(c, c.clip.top(), y0);
    const int sw = picture.width(), sh = picture.height();
    const double stepX = sw / dw, stepY = sh / dh;
    // Smooth sampling measures from source pixel centres, hence the half. With 72 rows drawn 720
    // high from y = 0, target row 100 samples at 100.5 * 0.1 - 0.5 = 9.55.
    const double centre = c.smooth ? 0.5 : 0.0;
    const bool opaquePicture = picture.format() == QImage::Format_RGB32;
    const quint32 alpha = opaquePicture ? 0xff000000u : 0u;

    // Source columns and weight of every target column; the picture's edges are repeated outwards.
    const int n = x1 - x0;
    // The shared pointer must stay in scope, because cols refers to the table it keeps alive.
    const std::shared_ptr<const scaler::Columns> kept =
        scaler::columnsFor(scaler::Placement{x0, n, sw, topLeft.x(), stepX, centre, c.smooth});
    const scaler::Columns &cols = *kept;
    // Which target columns each source column range reaches, to scale only the part of a row that is not clear (a
    // column reads its source column and the next).
    auto firstColumn = [&](int s) {
        // The search relies on cols.from being sorted. With from = 0, 0, 1, 1, 2, 2 and source
        // column 2, the first target column reading it is 2 and the end is 6, since the columns
        // starting at 1 also read column 2.
        return int(std::lower_bound(cols.from.begin(), cols.from.end(), s - 1) - cols.from.begin());
    };
    auto endColumn = [&](int s) {
        return int(std::upper_bound(cols.from.begin(), cols.from.end(), s) - cols.from.begin());
    };

    // Two horizontally scaled source rows at a time, each made once; a clear (all-transparent) row is not scaled.
    std::vector<quint32> rows(size_t(2 * n));
    quint32 *row[2] = {rows.data(), rows.data() + n};
    int rowOf[2] = {-1, -1};
    bool clear[2] = {false, false};
    int span[2][2] = {{0, 0}, {0, 0}};
    auto scaledRow = [&](int sy, int slot) {
        // Going down the picture, the lower row of one pair often becomes the upper row of the
        // next: after rows 4 and 5 come 5 and 6. Swapping moves row 5 into place without scaling
        // it again, and the pointer, number, clear flag and span have to move together.
        if (rowOf[slot] != sy && rowOf[1 - slot] == sy) {
            std::swap(row[0], row[1]);
            std::swap(rowOf[0], rowOf[1]);
            std::swap(clear[0], clear[1]);
            std::swap(span[0], span[1]);
        }
        if (rowOf[slot] == sy)
            return;
        const quint32 *src = reinterpret_cast<const quint32 *>(picture.constScanLine(sy));
        int first = 0, last = sw - 1;
        if (!opaquePicture) {
            first = clearFrom(src, 0, sw);
            // In a fully clear row first reaches sw and last becomes sw - 1, which is how the row
            // is recognised as clear.
            last = clearBefore(src, first, sw) - 1;
        }
        quint32 *out = row[slot];
        rowOf[slot] = sy;
        clear[slot] = first > last;
        if (clear[slot]) {
            // The zeros are still needed: the other row of the pair may hold something and is then
            // mixed with this one.
            std::fill(out, out + n, 0u);
            span[slot][0] = span[slot][1] = 0;
            return;
        }
        const int begin = firstColumn(first), end = std::max(begin, endColumn(last));
        // The buffer still holds an earlier row, and only begin to end is scaled afresh, so the
        // rest must be cleared.
        std::fill(out, out + begin, 0u);
        std::fill(out + end, out + n, 0u);
        scaler::across(src, alpha, cols, begin, end, out, false);
        span[slot][0] = begin;
        span[slot][1] = end;
    };
    Landing land;
    land.opacity = quint32(std::lround(c.opacity * 256));
    land.plus = c.blend == Blend::Plus;
    land.alphaMask = c.opaqueTarget ? 0xff000000u : 0u;
    // Copying is right only when nothing below can show through: an opaque picture at full
    // opacity, laid source-over.
    land.copy = opaquePicture && land.opacity >= 256 && c.blend == Blend::SourceOver;
    for (int y = y0; y < y1; ++y) {
        // The backdrop goes down before the picture's row is blended, since the blend reads the
        // target.
        layBeneath(c, y, y + 1);
        const auto [a, b, f] = drawmath::taps((y + 0.5 - topLeft.y()) * stepY - centre, sh, c.smooth);
        scaledRow(a, 0);
        scaledRow(b, 1);
        // Both taps can name the same source row. The second call then swaps it into slot 1, so
        // slot 0 no longer holds a, and the slots have to be looked up here.
        const int sa = rowOf[0] == a ? 0 : 1;
        const int sb = rowOf[1] == b ? 1 : 0;
        if (clear[sa] && clear[sb])
            continue;
        int from = 0, to = n;
        if (!land.copy) {
            // Blending is limited to the columns where either row holds something: spans 10 to 40
            // and 25 to 60 give 10 to 60. A clear row supplies n and 0, which leave the other
            // row's limits as they are.
            from = std::min(clear[sa] ? n : span[sa][0], clear[sb] ? n : span[sb][0]);
            to = std::max(clear[sa] ? 0 : span[sa][1], clear[sb] ? 0 : span[sb][1]);
        }
        if (from < to)
            verticalBlend(c.line(y) + x0 + from, row[sa] + from, row[sb] + from, to - from, f, land);
    }
    // Rows below the picture still need the backdrop.
    layBeneath(c, y1);
}

} // namespace effects::raster
