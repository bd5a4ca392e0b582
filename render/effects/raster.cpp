#include "render/effects/raster.h"

#include "render/drawmath.h"

#include <QPaintDevice>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "render/simd.h"
#include "render/threadkept.h"

namespace effects::raster {

namespace {

// A colour premultiplied by its alpha and the canvas opacity, channels 0..255 as floats (b, g, r, a as stored).
struct Paint
{
    float c[4];
};

Paint paintOf(const Canvas &canvas, const QColor &color, double alpha = 1)
{
    const QColor rgb = color.toRgb();
    const float a = float(std::clamp(rgb.alphaF() * alpha * canvas.opacity, 0.0, 1.0));
    return Paint{{float(rgb.blue()) * a, float(rgb.green()) * a, float(rgb.red()) * a, 255.0f * a}};
}

// x * a / 255 on the four channels, rounded exactly as the vector kernels round, so that a pixel comes out the same
// whichever kernel a clip or band hands it to.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 rb = (x & 0xff00ff) * a + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
    quint32 ag = ((x >> 8) & 0xff00ff) * a + 0x800080;
    ag = (ag + ((ag >> 8) & 0xff00ff)) & 0xff00ff00;
    return ag | rb;
}

// Per-channel saturating addition of two pixels.
inline quint32 addSaturated(quint32 a, quint32 b)
{
    quint32 rb = (a & 0xff00ff) + (b & 0xff00ff);
    rb |= 0x1000100 - ((rb >> 8) & 0x10001);
    quint32 ag = ((a >> 8) & 0xff00ff) + ((b >> 8) & 0xff00ff);
    ag |= 0x1000100 - ((ag >> 8) & 0x10001);
    return (rb & 0xff00ff) | ((ag & 0xff00ff) << 8);
}

inline quint32 blendPixel(quint32 dst, quint32 src, Blend blend, quint32 alphaMask)
{
    if (blend == Blend::Plus)
        return addSaturated(dst, src) | alphaMask;
    return (src + byteMul(dst, 255 - (src >> 24))) | alphaMask;
}

// The paint's channels as whole levels, and the paint at weight k (in [0, 1]) as the vector kernels compute it.
inline quint32 level(float channel)
{
    return quint32(short(channel + 0.5f));
}

inline quint32 pack(const Paint &p, float k)
{
    const quint32 w = quint32(std::lrint(k * 256.0f));
    return (((level(p.c[3]) * w) >> 8) << 24) | (((level(p.c[2]) * w) >> 8) << 16) | (((level(p.c[1]) * w) >> 8) << 8) |
           ((level(p.c[0]) * w) >> 8);
}

#if defined(LUMIVANE_X86_DISPATCH)
// blendSpan eight pixels at a time, with the same arithmetic; returns where it stopped.
__attribute__((target("avx2"))) int blendSpanWide(quint32 *line, const float *w, int x, int x1, __m128i colour128,
                                                  Blend blend, quint32 alphaMask)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour = _mm256_broadcastsi128_si256(colour128);
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i mask = _mm256_set1_epi32(int(alphaMask));
    const __m256 scale = _mm256_set1_ps(256.0f);
    const __m256 none = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    for (; x + 8 <= x1; x += 8) {
        const __m256 k = _mm256_loadu_ps(w + x);
        if (_mm256_movemask_ps(_mm256_cmp_ps(k, none, _CMP_GT_OQ)) == 0)
            continue;
        const __m256i k32 = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(k, none), one), scale));
        const __m256i k16 = _mm256_packs_epi32(k32, k32);
        const __m256i pairs = _mm256_unpacklo_epi16(k16, k16);
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(colour, _mm256_unpacklo_epi32(pairs, pairs)), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(colour, _mm256_unpackhi_epi32(pairs, pairs)), 8);
        __m256i *target = reinterpret_cast<__m256i *>(line + x);
        const __m256i dst = _mm256_loadu_si256(target);
        __m256i out;
        if (blend == Blend::Plus) {
            out = _mm256_adds_epu8(dst, _mm256_packus_epi16(lo, hi));
        } else {
            const __m256i alo = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lo, 0xff), 0xff));
            const __m256i ahi = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(hi, 0xff), 0xff));
            __m256i dlo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), alo), half);
            __m256i dhi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), ahi), half);
            dlo = _mm256_srli_epi16(_mm256_add_epi16(dlo, _mm256_srli_epi16(dlo, 8)), 8);
            dhi = _mm256_srli_epi16(_mm256_add_epi16(dhi, _mm256_srli_epi16(dhi, 8)), 8);
            out = _mm256_packus_epi16(_mm256_add_epi16(lo, dlo), _mm256_add_epi16(hi, dhi));
        }
        _mm256_storeu_si256(target, _mm256_or_si256(out, mask));
    }
    return x;
}

using simd::hasAvx2;
#endif

// Lays paint weighted by w[x] (in [0, 1]) on the pixels x0 .. x1 of row y; w is indexed by device column.
void blendSpan(const Canvas &c, int y, const float *w, int x0, int x1, const Paint &paint)
{
    quint32 *line = c.line(y);
    const quint32 alphaMask = c.opaqueTarget ? 0xff000000u : 0u;
    int x = x0;
#if defined(LUMIVANE_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const short cb = short(level(paint.c[0])), cg = short(level(paint.c[1]));
    const short cr = short(level(paint.c[2])), ca = short(level(paint.c[3]));
    const __m128i colour = _mm_set_epi16(ca, cr, cg, cb, ca, cr, cg, cb);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i mask = _mm_set1_epi32(int(alphaMask));
    const __m128 scale = _mm_set1_ps(256.0f);
    const __m128 none = _mm_setzero_ps();
#if defined(LUMIVANE_X86_DISPATCH)
    if (hasAvx2())
        x = blendSpanWide(line, w, x, x1, colour, c.blend, alphaMask);
#endif
    for (; x + 4 <= x1; x += 4) {
        const __m128 k = _mm_loadu_ps(w + x);
        if (_mm_movemask_ps(_mm_cmpgt_ps(k, none)) == 0)
            continue;
        const __m128i k32 = _mm_cvtps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(k, none), _mm_set1_ps(1.0f)), scale));
        const __m128i k16 = _mm_packs_epi32(k32, k32);
        const __m128i pairs = _mm_unpacklo_epi16(k16, k16);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(colour, _mm_unpacklo_epi32(pairs, pairs)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(colour, _mm_unpackhi_epi32(pairs, pairs)), 8);
        __m128i *target = reinterpret_cast<__m128i *>(line + x);
        const __m128i dst = _mm_loadu_si128(target);
        __m128i out;
        if (c.blend == Blend::Plus) {
            out = _mm_adds_epu8(dst, _mm_packus_epi16(lo, hi));
        } else {
            const __m128i alo = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0xff), 0xff));
            const __m128i ahi = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0xff), 0xff));
            __m128i dlo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), alo), half);
            __m128i dhi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), ahi), half);
            dlo = _mm_srli_epi16(_mm_add_epi16(dlo, _mm_srli_epi16(dlo, 8)), 8);
            dhi = _mm_srli_epi16(_mm_add_epi16(dhi, _mm_srli_epi16(dhi, 8)), 8);
            out = _mm_packus_epi16(_mm_add_epi16(lo, dlo), _mm_add_epi16(hi, dhi));
        }
        _mm_storeu_si128(target, _mm_or_si128(out, mask));
    }
#endif
    for (; x < x1; ++x) {
        const float k = w[x];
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
    float top, bottom;
};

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
    double a = INFINITY, b = -INFINITY;
    for (int i = 0; i < n; ++i) {
        const QPointF &p = pts[i];
        const QPointF &q = pts[(i + 1) % n];
        if ((p.y() - y) * (q.y() - y) > 0)
            continue;
        if (p.y() == q.y()) {
            a = std::min({a, p.x(), q.x()});
            b = std::max({b, p.x(), q.x()});
            continue;
        }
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
    return *x0 < *x1;
}

// Stroke coverage of one segment on row centre py for pixels [x0, x1), kept as the maximum with what is there (the
// union of the pieces of one stroke, so joins are not laid twice).
void segmentCoverage(const Segment &s, float reach, bool square, float py, int x0, int x1, float *cov)
{
    const float qy = py - s.ay;
    if (!square) {
#if defined(LUMIVANE_SSE2)
        const __m128 vdx = _mm_set1_ps(s.dx), vdy = _mm_set1_ps(s.dy), inv = _mm_set1_ps(s.invLen2);
        const __m128 vqy = _mm_set1_ps(qy), vreach = _mm_set1_ps(reach);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), step = _mm_set1_ps(4.0f);
        const float start = float(x0) + 0.5f - s.ax;
        __m128 qx = _mm_add_ps(_mm_set1_ps(start), _mm_set_ps(3, 2, 1, 0));
        const __m128 qyDy = _mm_mul_ps(vqy, vdy);
        for (; x0 + 4 <= x1; x0 += 4) {
            const __m128 t = _mm_min_ps(one, _mm_max_ps(zero, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(qx, vdx), qyDy), inv)));
            const __m128 ex = _mm_sub_ps(qx, _mm_mul_ps(t, vdx));
            const __m128 ey = _mm_sub_ps(vqy, _mm_mul_ps(t, vdy));
            const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)));
            const __m128 k = _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(vreach, d)));
            _mm_storeu_ps(cov + x0, _mm_max_ps(_mm_loadu_ps(cov + x0), k));
            qx = _mm_add_ps(qx, step);
        }
#endif
        for (int x = x0; x < x1; ++x) {
            const float qx = float(x) + 0.5f - s.ax;
            const float t = std::clamp((qx * s.dx + qy * s.dy) * s.invLen2, 0.0f, 1.0f);
            const float ex = qx - t * s.dx;
            const float ey = qy - t * s.dy;
            const float k = clampUnit(reach - std::sqrt(ex * ex + ey * ey));
            cov[x] = std::max(cov[x], k);
        }
        return;
    }
    for (int x = x0; x < x1; ++x) {
        const float qx = float(x) + 0.5f - s.ax;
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
    std::vector<float> row(size_t(c.clip.width()), 0.0f);
    float *cov = row.data() - c.clip.left();
    for (int y = y0; y < y1; ++y) {
        const float py = float(y) + 0.5f;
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

double Canvas::scale() const
{
    return std::sqrt(std::abs(sx * sy));
}

bool canvasFor(QPainter &painter, const QRectF &rect, Canvas *canvas)
{
    if (!painter.isActive() || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    QImage *image = static_cast<QImage *>(device);
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) || !image->isDetached() ||
        image->devicePixelRatio() != 1.0)
        return false;
    const QTransform m = painter.deviceTransform();
    if (m.type() > QTransform::TxScale || !(m.m11() > 0) || !(m.m22() > 0))
        return false;

    auto pixels = [](const QRectF &r) {
        const double l = std::clamp(r.left(), -1e9, 1e9), t = std::clamp(r.top(), -1e9, 1e9);
        const double rr = std::clamp(r.right(), -1e9, 1e9), b = std::clamp(r.bottom(), -1e9, 1e9);
        // Halves round up whatever the sign, so a rectangle moved by whole pixels covers the same pixels, moved.
        auto edge = [](double v) { return int(std::floor(v + 0.5)); };
        return QRect(QPoint(edge(l), edge(t)), QPoint(edge(rr) - 1, edge(b) - 1));
    };
    QRect clip = image->rect() & pixels(m.mapRect(rect));
    if (painter.hasClipping()) {
        const QPainterPath path = m.map(painter.clipPath());
        const QRectF bounds = path.boundingRect();
        QPainterPath box;
        box.addRect(bounds);
        if (!(path == box))
            return false;
        clip &= pixels(bounds);
    }
    const double ox = m.m11() * rect.x() + m.dx();
    const double oy = m.m22() * rect.y() + m.dy();
    const int shiftX = int(std::clamp(std::floor(ox), -1e9, 1e9));
    const int shiftY = int(std::clamp(std::floor(oy), -1e9, 1e9));
    canvas->bits = image->bits();
    canvas->bytesPerLine = image->bytesPerLine();
    canvas->opaqueTarget = format == QImage::Format_RGB32;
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

Canvas canvasOn(QImage &image, double sx, double sy)
{
    Canvas c;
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
    const quint32 src = pack(paint, 1.0f);
    const quint32 alphaMask = c.opaqueTarget ? 0xff000000u : 0u;
    for (int y = c.clip.top(); y <= c.clip.bottom(); ++y) {
        quint32 *line = c.line(y);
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
    if (closed && count > 2)
        segments.push_back(segment(previous, first));
    if (segments.empty())
        segments.push_back(segment(first, first));
    strokeSegments(c, segments, penRadius(c, width), cap == Cap::Square && segments.size() == 1, paintOf(c, color));
}

void glowStroke(const Canvas &c, const QPointF *points, int count, bool closed, const QColor &color, double width)
{
    QColor halo = color;
    halo.setAlphaF(0.22f);
    stroke(c, points, count, closed, 3.2 * width, halo);
    stroke(c, points, count, closed, width, color);
}

void ring(const Canvas &c, const QPointF &centre, double radius, double width, const QColor &color)
{
    if (c.clip.isEmpty() || !(width > 0) || !(radius >= 0))
        return;
    const QPointF m = c.map(centre);
    const float cx = float(m.x()), cy = float(m.y());
    const float rho = float(radius * c.scale());
    const float reach = penRadius(c, width) + 0.5f;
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
        const float xi = inner > 0 && std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : -1.0f;
        const float spans[2][2] = {{cx - xo, xi >= 0 ? cx - xi : cx + xo}, {cx + xi, cx + xo}};
        for (int s = 0; s < (xi >= 0 ? 2 : 1); ++s) {
            int x0, x1;
            if (!columns(c, spans[s][0], spans[s][1], &x0, &x1))
                continue;
            for (int x = x0; x < x1; ++x) {
                const float dx = float(x) + 0.5f - cx;
                cov[x] = clampUnit(reach - std::abs(std::sqrt(dx * dx + dy * dy) - rho));
            }
            blendSpan(c, y, cov, x0, x1, paint);
        }
    }
}

void glowRing(const Canvas &c, const QPointF &centre, double radius, const QColor &color, double width)
{
    QColor halo = color;
    halo.setAlphaF(0.22f);
    ring(c, centre, radius, 3.2 * width, halo);
    ring(c, centre, radius, width, color);
}

void softDisc(const Canvas &c, const QPointF &centre, double radius, const QColor &color, const Stop *stops, int count)
{
    if (c.clip.isEmpty() || !(radius > 0) || count < 1)
        return;
    // Alpha by distance from the centre, in the 1024 steps the raster engine's gradient tables have.
    constexpr int kSteps = 1024;
    float alpha[kSteps + 1];
    for (int i = 0; i <= kSteps; ++i) {
        const double at = double(i) / kSteps;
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
            weight[x] = alpha[std::min(kSteps, int(std::sqrt(dx * dx + dy * dy) * toStep))];
        }
        blendSpan(c, y, weight, x0, x1, paint);
    }
}

void convexGradient(const Canvas &c, const QPointF *points, int count, const QColor &color, const QPointF &from,
                    double alpha0, const QPointF &to, double alpha1)
{
    if (c.clip.isEmpty() || count < 3 || count > 8)
        return;
    QPointF p[8];
    double area = 0;
    for (int i = 0; i < count; ++i)
        p[i] = c.map(points[i]);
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
        for (const double line : {std::clamp(double(py) - 1, top, bottom), std::clamp(double(py) + 1, top, bottom)}) {
            double a, b;
            if (rowSpan(p, count, line, &a, &b)) {
                lo = std::min(lo, a);
                hi = std::max(hi, b);
            }
        }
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
            weight[x] = clampUnit(0.5f - outside) * (a0 + (a1 - a0) * f);
        }
        blendSpan(c, y, weight, x0, x1, paint);
    }
}

namespace {

// A gradient's colours in the raster engine's 1024 steps, premultiplied by their alpha and the canvas opacity.
constexpr int kGradientSteps = 1024;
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

void linearFill(const Canvas &c, const QPointF &from, const QPointF &to, const double *at, const QColor *colors,
                int count)
{
    if (c.clip.isEmpty() || count < 1)
        return;
    const std::vector<quint32> table = gradientTable(c, at, colors, count);
    const QPointF g0 = c.map(from), g1 = c.map(to);
    const double gx = g1.x() - g0.x(), gy = g1.y() - g0.y();
    const double g2 = gx * gx + gy * gy;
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
        const float rowStart = float(ky * (y + 0.5) + k0) + 0.5f;
        const int left = c.clip.left();
        const int n = c.clip.width();
        for (int i = 0; i < n; ++i) {
            const float step = fkx * (float(left + i) + 0.5f) + rowStart;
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

void rectFill(const Canvas &c, const QRectF &rect, const QColor &colorTop, double gradientTop,
              const QColor &colorBottom, double gradientBottom)
{
    if (c.clip.isEmpty() || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    const QPointF a = c.map(rect.topLeft()), b = c.map(rect.bottomRight());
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
    for (int x = x0; x < x1; ++x)
        row[size_t(x - x0)] = float(std::clamp(std::min(b.x(), x + 1.0) - std::max(a.x(), double(x)), 0.0, 1.0));
    const quint32 alphaMask = c.opaqueTarget ? 0xff000000u : 0u;
    for (int y = y0; y < y1; ++y) {
        const float across = float(std::clamp(std::min(b.y(), y + 1.0) - std::max(a.y(), double(y)), 0.0, 1.0));
        // The colour of the gradient table's step for this row, as the whole-frame gradient fills have it.
        const double step = std::clamp((y + 0.5 - top) * toStep, 0.0, double(kGradientSteps));
        const quint32 src = packLevels(mixPaint(paintTop, paintBottom, float(int(step + 0.5)) / kGradientSteps));
        const Paint paint{{float(src & 0xff), float((src >> 8) & 0xff), float((src >> 16) & 0xff), float(src >> 24)}};
        quint32 *line = c.line(y);
        int x = x0;
        // The rectangle's inside, where an opaque colour simply replaces the pixels.
        if (across >= 1.0f && (src >> 24) == 255 && c.blend == Blend::SourceOver) {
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

// a + (b - a) * f / 256 on the four channels of two pixels.
inline quint32 lerp(quint32 a, quint32 b, quint32 f)
{
    const quint32 g = 256 - f;
    const quint32 rb = (((a & 0xff00ff) * g + (b & 0xff00ff) * f) >> 8) & 0xff00ff;
    const quint32 ag = (((a >> 8) & 0xff00ff) * g + ((b >> 8) & 0xff00ff) * f) & 0xff00ff00;
    return rb | ag;
}

#if defined(LUMIVANE_SSE2)
// Two pixels' channels as 16-bit lanes mixed: a * (256 - f) + b * f, over 256.
inline __m128i mix16(__m128i a, __m128i b, __m128i wa, __m128i wb)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), 8);
}
#endif

// How the scaled picture lands: what the target needs to know about the picture and the canvas.
struct Landing
{
    quint32 opacity; // 0..256
    Blend blend;
    quint32 alphaMask;
    bool copy; // an opaque picture at full opacity over source-over: the target's pixels are replaced
};

#if defined(LUMIVANE_X86_DISPATCH)
// verticalBlend eight pixels at a time; returns how many pixels it has done.
__attribute__((target("avx2"))) int verticalBlendWide(quint32 *line, const quint32 *a, const quint32 *b, int n,
                                                      quint32 f, const Landing &land)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wb = _mm256_set1_epi16(short(f));
    const __m256i wa = _mm256_set1_epi16(short(256 - f));
    const __m256i op = _mm256_set1_epi16(short(land.opacity));
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i mask = _mm256_set1_epi32(int(land.alphaMask));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
        __m256i *target = reinterpret_cast<__m256i *>(line + i);
        if (!land.copy && _mm256_testz_si256(_mm256_or_si256(pa, pb), _mm256_or_si256(pa, pb)))
            continue;
        __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(pa, zero), wa),
                                                        _mm256_mullo_epi16(_mm256_unpacklo_epi8(pb, zero), wb)),
                                       8);
        __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(pa, zero), wa),
                                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(pb, zero), wb)),
                                       8);
        if (land.copy) {
            _mm256_storeu_si256(target, _mm256_or_si256(_mm256_packus_epi16(lo, hi), mask));
            continue;
        }
        if (land.opacity < 256) {
            lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, op), 8);
            hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, op), 8);
        }
        const __m256i dst = _mm256_loadu_si256(target);
        __m256i out;
        if (land.blend == Blend::Plus) {
            out = _mm256_adds_epu8(dst, _mm256_packus_epi16(lo, hi));
        } else {
            const __m256i alo = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lo, 0xff), 0xff));
            const __m256i ahi = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(hi, 0xff), 0xff));
            __m256i dlo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), alo), half);
            __m256i dhi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), ahi), half);
            dlo = _mm256_srli_epi16(_mm256_add_epi16(dlo, _mm256_srli_epi16(dlo, 8)), 8);
            dhi = _mm256_srli_epi16(_mm256_add_epi16(dhi, _mm256_srli_epi16(dhi, 8)), 8);
            out = _mm256_packus_epi16(_mm256_add_epi16(lo, dlo), _mm256_add_epi16(hi, dhi));
        }
        _mm256_storeu_si256(target, _mm256_or_si256(out, mask));
    }
    return i;
}

#endif

// Rows a and b of the horizontally scaled picture mixed with weight f of b, laid on line; all-transparent groups of
// the picture leave the target untouched.
void verticalBlend(quint32 *line, const quint32 *a, const quint32 *b, int n, quint32 f, const Landing &land)
{
    int i = 0;
#if defined(LUMIVANE_X86_DISPATCH)
    if (hasAvx2()) {
        i = verticalBlendWide(line, a, b, n, f, land);
        line += i;
        a += i;
        b += i;
        n -= i;
        i = 0;
    }
#endif
#if defined(LUMIVANE_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(short(f));
    const __m128i wa = _mm_set1_epi16(short(256 - f));
    const __m128i op = _mm_set1_epi16(short(land.opacity));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i mask = _mm_set1_epi32(int(land.alphaMask));
    for (; i + 4 <= n; i += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        __m128i *target = reinterpret_cast<__m128i *>(line + i);
        if (!land.copy && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(pa, pb), zero)) == 0xffff)
            continue;
        __m128i lo = mix16(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero), wa, wb);
        __m128i hi = mix16(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero), wa, wb);
        if (land.copy) {
            _mm_storeu_si128(target, _mm_or_si128(_mm_packus_epi16(lo, hi), mask));
            continue;
        }
        if (land.opacity < 256) {
            lo = _mm_srli_epi16(_mm_mullo_epi16(lo, op), 8);
            hi = _mm_srli_epi16(_mm_mullo_epi16(hi, op), 8);
        }
        const __m128i dst = _mm_loadu_si128(target);
        __m128i out;
        if (land.blend == Blend::Plus) {
            out = _mm_adds_epu8(dst, _mm_packus_epi16(lo, hi));
        } else {
            const __m128i alo = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0xff), 0xff));
            const __m128i ahi = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0xff), 0xff));
            __m128i dlo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), alo), half);
            __m128i dhi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), ahi), half);
            dlo = _mm_srli_epi16(_mm_add_epi16(dlo, _mm_srli_epi16(dlo, 8)), 8);
            dhi = _mm_srli_epi16(_mm_add_epi16(dhi, _mm_srli_epi16(dhi, 8)), 8);
            out = _mm_packus_epi16(_mm_add_epi16(lo, dlo), _mm_add_epi16(hi, dhi));
        }
        _mm_storeu_si128(target, _mm_or_si128(out, mask));
    }
#endif
    for (; i < n; ++i) {
        if (!land.copy && (a[i] | b[i]) == 0)
            continue;
        quint32 src = lerp(a[i], b[i], f);
        if (land.copy) {
            line[i] = src | land.alphaMask;
            continue;
        }
        if (land.opacity < 256) {
            src = ((((src & 0xff00ff) * land.opacity) >> 8) & 0xff00ff) |
                  ((((src >> 8) & 0xff00ff) * land.opacity) & 0xff00ff00);
        }
        line[i] = blendPixel(line[i], src, land.blend, land.alphaMask);
    }
}

// The horizontal filter of a picture: for every target column, two source columns and the weight of the second.
struct Columns
{
    std::vector<int> from, to;
    std::vector<quint32> weight;
#if defined(LUMIVANE_SSE2)
    struct Lane
    {
        __m128i v;
    };
    std::vector<Lane> lanes; // weights of four columns as (256 - f, f) per 16-bit channel lane, two vectors each
    // Four target columns whose source pixels lie within four pixels from base (upscaling): one load and two byte
    // shuffles fetch them. Base -1: fetched one by one.
    std::vector<int> base;
    std::vector<Lane> shuffles; // two per group: the first and the second source pixel of each column
#endif
};

#if defined(LUMIVANE_X86_DISPATCH)
__attribute__((target("ssse3"))) void scaleAcrossShuffled(const quint32 *src, quint32 alpha, const Columns &cols, int i,
                                                          int end, quint32 *out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i forced = _mm_set1_epi32(int(alpha));
    for (; i + 4 <= end; i += 4) {
        const size_t g = size_t(i / 4);
        const int b = cols.base[g];
        __m128i pa, pb;
        if (b >= 0) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + b));
            pa = _mm_or_si128(_mm_shuffle_epi8(four, cols.shuffles[2 * g].v), forced);
            pb = _mm_or_si128(_mm_shuffle_epi8(four, cols.shuffles[2 * g + 1].v), forced);
        } else {
            const int *f = cols.from.data() + i;
            const int *t = cols.to.data() + i;
            pa = _mm_or_si128(_mm_set_epi32(int(src[f[3]]), int(src[f[2]]), int(src[f[1]]), int(src[f[0]])), forced);
            pb = _mm_or_si128(_mm_set_epi32(int(src[t[3]]), int(src[t[2]]), int(src[t[1]]), int(src[t[0]])), forced);
        }
        const Columns::Lane *w = cols.lanes.data() + g * 4;
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), w[0].v),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), w[1].v)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), w[2].v),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), w[3].v)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(lo, hi));
    }
}

using simd::hasSsse3;
#endif

// The columns of target columns [x0, x0 + n) for a picture sw wide whose left edge lands at left, stepX picture
// pixels a column.
Columns makeColumns(int x0, int n, double left, double stepX, double centre, int sw, bool smooth)
{
    Columns cols;
    cols.from.resize(size_t(n));
    cols.to.resize(size_t(n));
    cols.weight.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const drawmath::Taps t = drawmath::taps((x0 + i + 0.5 - left) * stepX - centre, sw, smooth);
        cols.from[size_t(i)] = t.a;
        cols.to[size_t(i)] = t.b;
        cols.weight[size_t(i)] = t.f;
    }
#if defined(LUMIVANE_SSE2)
    cols.lanes.resize(size_t((n + 3) / 4) * 4);
    for (int i = 0; i + 4 <= n; i += 4) {
        Columns::Lane *w = cols.lanes.data() + size_t(i / 4) * 4;
        auto lanes = [&](int k, bool ofB) {
            const short p = short(ofB ? cols.weight[size_t(i + k)] : 256 - cols.weight[size_t(i + k)]);
            const short q = short(ofB ? cols.weight[size_t(i + k + 1)] : 256 - cols.weight[size_t(i + k + 1)]);
            return _mm_set_epi16(q, q, q, q, p, p, p, p);
        };
        w[0].v = lanes(0, false);
        w[1].v = lanes(0, true);
        w[2].v = lanes(2, false);
        w[3].v = lanes(2, true);
    }
    cols.base.assign(size_t((n + 3) / 4), -1);
    cols.shuffles.resize(size_t((n + 3) / 4) * 2);
    for (int i = 0; i + 4 <= n; i += 4) {
        const int b = cols.from[size_t(i)];
        if (cols.to[size_t(i + 3)] - b > 3 || b + 4 > sw)
            continue;
        alignas(16) char a[16], z[16];
        for (int k = 0; k < 4; ++k) {
            for (int byte = 0; byte < 4; ++byte) {
                a[4 * k + byte] = char(4 * (cols.from[size_t(i + k)] - b) + byte);
                z[4 * k + byte] = char(4 * (cols.to[size_t(i + k)] - b) + byte);
            }
        }
        cols.base[size_t(i / 4)] = b;
        cols.shuffles[size_t(i / 4) * 2].v = _mm_load_si128(reinterpret_cast<const __m128i *>(a));
        cols.shuffles[size_t(i / 4) * 2 + 1].v = _mm_load_si128(reinterpret_cast<const __m128i *>(z));
    }
#endif
    return cols;
}

// The first pixel of src[from, to) that is not clear (fully transparent), or to: eight at a time where it can, as a
// sparse effect's rows are mostly clear.
int clearFrom(const quint32 *src, int from, int to)
{
    int i = from;
#if defined(LUMIVANE_SSE2)
    for (; i + 8 <= to; i += 8) {
        const __m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 4)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xffff)
            break;
    }
#endif
    while (i < to && src[i] == 0)
        ++i;
    return i;
}

// One past the last pixel of src[from, to) that is not clear, or from.
int clearBefore(const quint32 *src, int from, int to)
{
    int i = to;
#if defined(LUMIVANE_SSE2)
    for (; i - 8 >= from; i -= 8) {
        const __m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i - 8)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i - 4)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xffff)
            break;
    }
#endif
    while (i > from && src[i - 1] == 0)
        --i;
    return i;
}

// makeColumns, kept by each thread: every band of every frame scales the same picture over the same columns.
const Columns &columnsFor(int x0, int n, double left, double stepX, double centre, int sw, bool smooth)
{
    // A few effects' worth; beyond that the oldest are made again when next seen.
    return threadkept::find<8>(std::make_tuple(x0, n, sw, left, stepX, centre, smooth),
                               [&] { return makeColumns(x0, n, left, stepX, centre, sw, smooth); });
}

// Source row src scaled across into out[0 .. n), with alpha forced opaque for RGB32 pictures.
void scaleAcross(const quint32 *src, quint32 alpha, const Columns &cols, int begin, int end, quint32 *out)
{
    int i = begin;
#if defined(LUMIVANE_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i forced = _mm_set1_epi32(int(alpha));
    i = std::min(end, (begin + 3) & ~3);
    for (int k = begin; k < i; ++k)
        out[k] = lerp(src[cols.from[size_t(k)]] | alpha, src[cols.to[size_t(k)]] | alpha, cols.weight[size_t(k)]);
#if defined(LUMIVANE_X86_DISPATCH)
    if (hasSsse3()) {
        const int groupsEnd = i + (end - i) / 4 * 4;
        scaleAcrossShuffled(src, alpha, cols, i, groupsEnd, out);
        i = groupsEnd;
    }
#endif
    for (; i + 4 <= end; i += 4) {
        const int *f = cols.from.data() + i;
        const int *t = cols.to.data() + i;
        const __m128i pa =
            _mm_or_si128(_mm_set_epi32(int(src[f[3]]), int(src[f[2]]), int(src[f[1]]), int(src[f[0]])), forced);
        const __m128i pb =
            _mm_or_si128(_mm_set_epi32(int(src[t[3]]), int(src[t[2]]), int(src[t[1]]), int(src[t[0]])), forced);
        const Columns::Lane *w = cols.lanes.data() + size_t(i / 4) * 4;
        const __m128i lo = mix16(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero), w[0].v, w[1].v);
        const __m128i hi = mix16(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero), w[2].v, w[3].v);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < end; ++i)
        out[i] = lerp(src[cols.from[size_t(i)]] | alpha, src[cols.to[size_t(i)]] | alpha, cols.weight[size_t(i)]);
}

} // namespace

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
    if (!columns(c, topLeft.x(), bottomRight.x() - 1e-9, &x0, &x1))
        return layBeneath(c);
    const int y0 = std::max(c.clip.top(), int(std::ceil(std::max(topLeft.y() - 0.5, -1e9))));
    const int y1 = std::min(c.clip.bottom() + 1, int(std::floor(std::min(bottomRight.y() - 0.5 - 1e-9, 1e9))) + 1);
    if (y0 >= y1)
        return layBeneath(c);
    layBeneath(c, c.clip.top(), y0);
    const int sw = picture.width(), sh = picture.height();
    const double stepX = sw / dw, stepY = sh / dh;
    const double centre = c.smooth ? 0.5 : 0.0;
    const bool opaquePicture = picture.format() == QImage::Format_RGB32;
    const quint32 alpha = opaquePicture ? 0xff000000u : 0u;

    // Source columns and weight of every target column; the picture's edges are repeated outwards.
    const int n = x1 - x0;
    const Columns &cols = columnsFor(x0, n, topLeft.x(), stepX, centre, sw, c.smooth);
    // Which target columns each source column range reaches, to scale only the part of a row that is not clear.
    auto firstColumn = [&](int s) {
        return int(std::lower_bound(cols.to.begin(), cols.to.end(), s) - cols.to.begin());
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
            last = clearBefore(src, first, sw) - 1;
        }
        quint32 *out = row[slot];
        rowOf[slot] = sy;
        clear[slot] = first > last;
        if (clear[slot]) {
            std::fill(out, out + n, 0u);
            span[slot][0] = span[slot][1] = 0;
            return;
        }
        const int begin = firstColumn(first), end = std::max(begin, endColumn(last));
        std::fill(out, out + begin, 0u);
        std::fill(out + end, out + n, 0u);
        scaleAcross(src, alpha, cols, begin, end, out);
        span[slot][0] = begin;
        span[slot][1] = end;
    };
    Landing land;
    land.opacity = quint32(std::lround(c.opacity * 256));
    land.blend = c.blend;
    land.alphaMask = c.opaqueTarget ? 0xff000000u : 0u;
    land.copy = opaquePicture && land.opacity >= 256 && c.blend == Blend::SourceOver;
    for (int y = y0; y < y1; ++y) {
        layBeneath(c, y, y + 1);
        const auto [a, b, f] = drawmath::taps((y + 0.5 - topLeft.y()) * stepY - centre, sh, c.smooth);
        scaledRow(a, 0);
        scaledRow(b, 1);
        const int sa = rowOf[0] == a ? 0 : 1;
        const int sb = rowOf[1] == b ? 1 : 0;
        if (clear[sa] && clear[sb])
            continue;
        int from = 0, to = n;
        if (!land.copy) {
            from = std::min(clear[sa] ? n : span[sa][0], clear[sb] ? n : span[sb][0]);
            to = std::max(clear[sa] ? 0 : span[sa][1], clear[sb] ? 0 : span[sb][1]);
        }
        if (from < to)
            verticalBlend(c.line(y) + x0 + from, row[sa] + from, row[sb] + from, to - from, f, land);
    }
    layBeneath(c, y1);
}

} // namespace effects::raster
