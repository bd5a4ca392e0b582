#include "render/coverage.h"

#include "render/rendercache.h"

#include <QHash>
#include <QPaintDevice>
#include <QRgba64>

#include <array>
#include <cmath>
#include <cstring>
#include <list>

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

} // namespace

bool replayable(const QPainter &painter)
{
    return rendercache::enabled() && blendsExactly(painter);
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
    if (release)
        release();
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
        QImage image(r.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return Mask();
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
        // One scratch image of the device's size serves the clipped rasterizers in turn, each take leaving it clear;
        // a second one alive at the same time gets its own.
        static QImage shared;
        static bool busy = false;
        if (!busy) {
            if (shared.size() != deviceSize) {
                shared = QImage();
                shared = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
                shared.fill(Qt::transparent);
            }
            scratch = &shared;
            release = [] { busy = false; };
            busy = true;
        } else {
            own = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
            own.fill(Qt::transparent);
            scratch = &own;
        }
        if (scratch->isNull())
            return Mask();
        painter.reset(new QPainter(scratch));
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
        painter->setTransform(transform);
        painter->setClipPath(*clip);
    }
    painter->save();
    paint(*painter);
    painter->restore();
    Mask mask = extract(*scratch, r, QPoint(0, 0));
    // Cleared for the next primitive; the painter writes into the same buffer.
    uchar *bits = const_cast<uchar *>(scratch->constBits());
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memset(bits + qsizetype(y) * scratch->bytesPerLine() + qsizetype(r.x()) * 4, 0, size_t(r.width()) * 4);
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
    // What each coverage value blends: the colour scaled by it, and how much of the destination stays.
    quint32 source[256];
    quint32 keep[256];
    source[0] = 0;
    keep[0] = 255;
    for (quint32 a = 1; a < 256; ++a) {
        source[a] = a == 255 ? c : byteMul(c, a);
        keep[a] = qAlpha(~source[a]);
    }
    // The painter writes into the buffer it took when it began; so does this, without detaching.
    uchar *bits = const_cast<uchar *>(image.constBits());
    const qsizetype stride = image.bytesPerLine();
    const uchar *values = reinterpret_cast<const uchar *>(mask.values.constData());
    for (const Run &run : mask.runs) {
        const int y = run.y + offset.y();
        if (y < area.top() || y > area.bottom())
            continue;
        const int x0 = std::max(area.left(), run.x + offset.x());
        const int x1 = std::min(area.right() + 1, run.x + offset.x() + run.length);
        const uchar *cov = values + run.offset + (x0 - run.x - offset.x());
        quint32 *dst = reinterpret_cast<quint32 *>(bits + qsizetype(y) * stride) + x0;
        for (int x = x0; x < x1; ++x, ++cov, ++dst) {
            const quint32 a = *cov;
            // An opaque colour at full coverage is stored as it is, as the raster engine fills such spans.
            *dst = keep[a] ? source[a] + byteMul(*dst, keep[a]) : source[a];
        }
    }
}

void replay(QPainter &painter, const Mask &mask, const QColor &color, QPoint offset, const QRect &limit)
{
    QImage *image = static_cast<QImage *>(painter.device());
    replay(*image, mask, color, painter.opacity(), offset, limit);
}

bool seenBefore(const QByteArray &key)
{
    // Hashes only: a collision merely makes masks one frame early.
    static std::array<size_t, 256> ring{};
    static size_t next = 0;
    const size_t h = qHash(key) | 1;
    for (size_t seen : ring) {
        if (seen == h)
            return true;
    }
    ring[next++ % ring.size()] = h;
    return false;
}

// ---- Store

struct Store::Private
{
    struct Entry
    {
        QByteArray key;
        QList<Mask> group;
        qint64 bytes;
    };
    qint64 budget = 0;
    qint64 bytes = 0;
    std::list<Entry> entries; // most recently used first
    QHash<QByteArray, std::list<Entry>::iterator> index;
};

Store::Store(qint64 budgetBytes) : d(new Private)
{
    d->budget = budgetBytes;
}

Store::~Store() = default;

const QList<Mask> *Store::find(const QByteArray &key)
{
    const auto it = d->index.constFind(key);
    if (it == d->index.constEnd())
        return nullptr;
    d->entries.splice(d->entries.begin(), d->entries, it.value());
    return &d->entries.front().group;
}

const QList<Mask> *Store::insert(const QByteArray &key, QList<Mask> group)
{
    qint64 bytes = key.size() + 64;
    for (const Mask &m : group)
        bytes += m.bytes();
    if (bytes > d->budget / 2)
        return nullptr;
    const auto old = d->index.constFind(key);
    if (old != d->index.constEnd()) {
        d->bytes -= old.value()->bytes;
        d->entries.erase(old.value());
        d->index.remove(key);
    }
    while (!d->entries.empty() && d->bytes + bytes > d->budget) {
        d->bytes -= d->entries.back().bytes;
        d->index.remove(d->entries.back().key);
        d->entries.pop_back();
    }
    d->entries.push_front({key, std::move(group), bytes});
    d->index.insert(key, d->entries.begin());
    d->bytes += bytes;
    return &d->entries.front().group;
}

void Store::clear()
{
    d->entries.clear();
    d->index.clear();
    d->bytes = 0;
}

qint64 Store::bytesHeld() const
{
    return d->bytes;
}

qint64 Store::budget() const
{
    return d->budget;
}

} // namespace coverage
