#include "render/coverage.h"

#include "render/caches.h"

#include <QHash>
#include <QPaintDevice>
#include <QRgba64>

#include <cmath>
#include <cstring>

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

Mask failedMask()
{
    Mask m;
    m.failed = true;
    return m;
}

} // namespace

bool replayable(const QPainter &painter)
{
    return caches::enabled() && blendsExactly(painter);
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

Mask Rasterizer::take(const QRectF &area, const Paint &paint)
{
    const QRect r = pixels(area);
    if (r.isEmpty())
        return Mask();
    if (!clip) {
        QImage image = caches::newImage(r.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return failedMask();
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, antialiased);
            // Only the whole-pixel position changes: the primitive lands on the same fractions of a pixel.
            p.setTransform(transform * QTransform::fromTranslate(-r.x(), -r.y()));
            paint(p);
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

Mask Rasterizer::extract(const QImage &image, const QRect &rect, QPoint origin)
{
    // Keep only the covered part: bounds are generous, memory is not.
    Mask mask;
    int top = rect.height();
    int bottom = -1;
    int left = rect.width();
    int right = -1;
    for (int y = 0; y < rect.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(rect.y() + y)) + rect.x();
        for (int x = 0; x < rect.width(); ++x) {
            if (line[x] >> 24) {
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (bottom < 0)
        return mask;
    mask.rect = QRect(origin.x() + rect.x() + left, origin.y() + rect.y() + top, right - left + 1, bottom - top + 1);
    for (int y = top; y <= bottom; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(rect.y() + y)) + rect.x();
        int x = left;
        while (x <= right) {
            while (x <= right && !(line[x] >> 24))
                ++x;
            const int start = x;
            while (x <= right && (line[x] >> 24))
                mask.values.append(char(line[x++] >> 24));
            if (x > start) {
                mask.runs.append({origin.x() + rect.x() + start, origin.y() + rect.y() + y, x - start,
                                  qint32(mask.values.size()) - (x - start)});
            }
        }
    }
    return mask;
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
    if (mask.rect.isEmpty())
        return;
    const quint32 c = solidColor(color, opacity);
    if (qAlpha(c) == 0)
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
    // What a coverage value blends: the colour scaled by it, and how much of the destination stays. An opaque
    // colour at full coverage is stored as it is, as the raster engine fills such spans.
    auto blendRuns = [&](auto &&sourceOf) {
        for (const Run &run : mask.runs) {
            const int y = run.y + offset.y();
            if (y < area.top() || y > area.bottom())
                continue;
            const int x0 = std::max(area.left(), run.x + offset.x());
            const int x1 = std::min(area.right() + 1, run.x + offset.x() + run.length);
            const uchar *cov = values + run.offset + (x0 - run.x - offset.x());
            quint32 *dst = reinterpret_cast<quint32 *>(bits + qsizetype(y) * stride) + x0;
            for (int x = x0; x < x1; ++x, ++cov, ++dst) {
                const quint32 source = sourceOf(*cov);
                const quint32 keep = qAlpha(~source);
                *dst = keep ? source + byteMul(*dst, keep) : source;
            }
        }
    };
    if (mask.values.size() < 1024) {
        // A small mask (a bulb, a segment of a running border) costs less than the table would.
        blendRuns([c](quint32 a) { return a == 255 ? c : byteMul(c, a); });
        return;
    }
    quint32 table[256];
    table[0] = 0;
    for (quint32 a = 1; a < 256; ++a)
        table[a] = a == 255 ? c : byteMul(c, a);
    blendRuns([&table](quint32 a) { return table[a]; });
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
