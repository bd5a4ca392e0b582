#include "render/borderstyles/borderkit.h"

#include "render/caches.h"
#include "render/coverage.h"

#include <QDataStream>
#include <QIODevice>
#include <QPaintDevice>

#include <vector>

namespace borders::kit {

namespace {

QPen pen(const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    return QPen(color, width, Qt::SolidLine, cap, join);
}

QList<QPointF> walkPoints(const QPainterPath &outline, double w)
{
    return samplePath(outline, 0.8 * w, 60, 480);
}

QList<QPointF> bulbPoints(const QPainterPath &outline, double w)
{
    return samplePath(outline, 2.2 * w, 8, 600);
}

} // namespace

// ---- DirectCanvas

void DirectCanvas::stroke(const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    p.strokePath(outline, pen(color, width, cap, join));
}

void DirectCanvas::strokeWith(const QPen &pen)
{
    p.strokePath(outline, pen);
}

void DirectCanvas::walk(const std::function<QColor(double)> &colorAt)
{
    const QList<QPointF> points = walkPoints(outline, w);
    const int n = int(points.size());
    for (int i = 0; i < n; ++i) {
        const QColor color = colorAt(double(i) / n);
        if (color.alpha() == 0)
            continue;
        p.setPen(pen(color, 2 * w, Qt::RoundCap, Qt::BevelJoin));
        p.drawLine(points.at(i), points.at((i + 1) % n));
    }
}

void DirectCanvas::bulbs(const std::function<std::optional<QColor>(int)> &colorAt)
{
    const QList<QPointF> points = bulbPoints(outline, w);
    const double r = 0.9 * w;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < points.size(); ++i) {
        const std::optional<QColor> color = colorAt(i);
        if (!color)
            continue;
        p.setBrush(*color);
        p.drawEllipse(points.at(i), r, r);
    }
}

void DirectCanvas::strokePoints(double spacing, int minCount, int maxCount, int,
                                const std::function<QPainterPath(const QList<QPointF> &)> &build,
                                const QList<QPen> &pens)
{
    const QList<QPointF> points = samplePath(outline, spacing * w, minCount, maxCount);
    if (points.isEmpty())
        return;
    const QPainterPath path = build(points);
    for (const QPen &pen : pens)
        p.strokePath(path, pen);
}

// ---- MaskCanvas

MaskPlace maskPlace(const QPainter &painter, const QPainterPath &outline, double w)
{
    MaskPlace place;
    const QTransform device = painter.deviceTransform();
    const QSize deviceSize(painter.device()->width(), painter.device()->height());
    // Every style is clipped to the outline, so nothing it draws leaves the outline's bounds.
    const QRectF bounds = device.map(outline).controlPointRect();
    const QRectF inside = QRectF(coverage::frameWindow(deviceSize)).adjusted(1, 1, -1, -1);
    if (bounds.isValid() && inside.contains(bounds)) {
        const int ix = int(std::floor(bounds.left())) - 1;
        const int iy = int(std::floor(bounds.top())) - 1;
        place.size = QSize(int(std::ceil(bounds.right())) - ix + 2, int(std::ceil(bounds.bottom())) - iy + 2);
        place.offset = QPoint(ix, iy);
        const bool wholeShift = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
                                device.dy() == std::floor(device.dy());
        if (wholeShift) {
            place.geometry = outline.translated(device.dx() - ix, device.dy() - iy);
        } else {
            place.geometry = outline;
            place.transform = device * QTransform::fromTranslate(-ix, -iy);
        }
    } else {
        place.geometry = outline;
        place.transform = device;
        place.size = deviceSize;
    }
    QDataStream s(&place.key, QIODevice::WriteOnly);
    s << place.geometry << place.transform << w << place.size;
    return place;
}

MaskCanvas::MaskCanvas(QPainter &painter, const QPainterPath &outline, double w, const MaskPlace &place,
                       const Palette &palette)
    : p(painter), outline(outline), w(w), place(place), palette(palette)
{
    const QTransform &m = place.transform;
    scale = std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
}

namespace {

// The masks of one group in *held: found, or made with make and kept (when they fit the budget; else used once).
// Null when they could not all be made: nothing is kept then, and the caller draws directly.
template <typename Make>
const QList<coverage::Mask> *groupFor(const QByteArray &key, Make make, QList<coverage::Mask> *held)
{
    caches::LruStore<caches::MaskGroup> &store = caches::borderMasks();
    if (std::optional<caches::MaskGroup> kept = store.find(key)) {
        *held = std::move(*kept);
        return held;
    }
    *held = make();
    if (!coverage::complete(*held))
        return nullptr;
    store.insert(key, *held, coverage::groupBytes(key, *held));
    return held;
}

} // namespace

template <typename Draw> void MaskCanvas::directly(Draw draw)
{
    p.save();
    p.setClipPath(outline, Qt::IntersectClip);
    DirectCanvas canvas(p, outline, w);
    draw(canvas);
    p.restore();
}

void MaskCanvas::stroke(const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    QByteArray key = place.key;
    QDataStream(&key, QIODevice::Append) << quint8('S') << width << qint32(cap) << qint32(join);
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *masks = groupFor(
        key,
        [&] {
            const QPen white = pen(Qt::white, width, cap, join);
            return QList<coverage::Mask>{
                coverage::rasterize(place.size, place.transform, true,
                                    coverage::deviceBounds(place.geometry, place.transform, width * scale + 2),
                                    &place.geometry, [&](QPainter &m) { m.strokePath(place.geometry, white); })};
        },
        &made);
    if (!masks)
        return directly([&](Canvas &c) { c.stroke(color, width, cap, join); });
    coverage::replay(p, masks->first(), color, place.offset);
}

void MaskCanvas::strokeWith(const QPen &pen)
{
    // Drawn anew every time; the clip is the zone, as for every other primitive.
    p.save();
    p.setClipPath(outline, Qt::IntersectClip);
    p.strokePath(outline, pen);
    p.restore();
}

void MaskCanvas::walk(const std::function<QColor(double)> &colorAt)
{
    QByteArray key = place.key;
    QDataStream(&key, QIODevice::Append) << quint8('W');
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *kept = groupFor(
        key,
        [&] {
            const QList<QPointF> points = walkPoints(place.geometry, w);
            const int n = int(points.size());
            const QPen white = pen(Qt::white, 2 * w, Qt::RoundCap, Qt::BevelJoin);
            coverage::Rasterizer rasterizer(place.size, place.transform, true, &place.geometry);
            QList<coverage::Mask> masks;
            masks.reserve(n);
            for (int i = 0; i < n; ++i) {
                const QLineF line(points.at(i), points.at((i + 1) % n));
                QPainterPath segment(line.p1());
                segment.lineTo(line.p2());
                masks.append(rasterizer.take(coverage::deviceBounds(segment, place.transform, 2 * w * scale + 2),
                                             [&](QPainter &m) {
                                                 m.setPen(white);
                                                 m.drawLine(line);
                                             }));
            }
            return masks;
        },
        &made);
    if (!kept)
        return directly([&](Canvas &c) { c.walk(colorAt); });
    const QList<coverage::Mask> &masks = *kept;
    const int n = int(masks.size());
    // Every zone of one size under one palette shows the same colours (hundreds of zones, one per panel, are
    // common): each is worked out once per frame and thread, and only when a segment of that colour is shown.
    struct Colours
    {
        Palette palette;
        int n = -1;
        std::vector<quint32> premultiplied;
        std::vector<bool> known;
    };
    thread_local Colours colours;
    if (colours.n != n || !(colours.palette == palette)) {
        colours.palette = palette;
        colours.n = n;
        colours.premultiplied.assign(size_t(n), 0);
        colours.known.assign(size_t(n), false);
    }
    // A band of the frame shows a few of the segments: the others' colours are not even worked out.
    QImage &image = *static_cast<QImage *>(p.device());
    const QRect device = image.rect();
    for (int i = 0; i < n; ++i) {
        if (!masks.at(i).rect.translated(place.offset).intersects(device))
            continue;
        if (!colours.known[size_t(i)]) {
            colours.premultiplied[size_t(i)] = coverage::solidColor(colorAt(double(i) / n), palette.opacity);
            colours.known[size_t(i)] = true;
        }
        coverage::replay(image, masks.at(i), colours.premultiplied[size_t(i)], place.offset);
    }
}

void MaskCanvas::bulbs(const std::function<std::optional<QColor>(int)> &colorAt)
{
    QByteArray key = place.key;
    QDataStream(&key, QIODevice::Append) << quint8('B');
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *kept = groupFor(
        key,
        [&] {
            const QList<QPointF> points = bulbPoints(place.geometry, w);
            const double r = 0.9 * w;
            coverage::Rasterizer rasterizer(place.size, place.transform, true, &place.geometry);
            QList<coverage::Mask> masks;
            masks.reserve(points.size());
            for (const QPointF &c : points) {
                QPainterPath disc;
                disc.addEllipse(c, r, r);
                masks.append(rasterizer.take(coverage::deviceBounds(disc, place.transform, 2), [&](QPainter &m) {
                    m.setPen(Qt::NoPen);
                    m.setBrush(Qt::white);
                    m.drawEllipse(c, r, r);
                }));
            }
            return masks;
        },
        &made);
    if (!kept)
        return directly([&](Canvas &c) { c.bulbs(colorAt); });
    const QList<coverage::Mask> &masks = *kept;
    for (int i = 0; i < masks.size(); ++i) {
        if (const std::optional<QColor> color = colorAt(i))
            coverage::replay(p, masks.at(i), *color, place.offset);
    }
}

void MaskCanvas::strokePoints(double spacing, int minCount, int maxCount, int variant,
                              const std::function<QPainterPath(const QList<QPointF> &)> &build, const QList<QPen> &pens)
{
    QByteArray key = place.key;
    QDataStream s(&key, QIODevice::Append);
    s << quint8('P') << spacing << minCount << maxCount << variant;
    for (const QPen &pen : pens)
        s << pen.widthF() << qint32(pen.capStyle()) << qint32(pen.joinStyle());
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *kept = groupFor(
        key,
        [&] {
            QList<coverage::Mask> masks;
            const QList<QPointF> points = samplePath(place.geometry, spacing * w, minCount, maxCount);
            if (points.isEmpty())
                return masks;
            const QPainterPath path = build(points);
            coverage::Rasterizer rasterizer(place.size, place.transform, true, &place.geometry);
            for (const QPen &pen : pens) {
                QPen white = pen;
                white.setColor(Qt::white);
                masks.append(rasterizer.take(coverage::deviceBounds(path, place.transform, pen.widthF() * scale + 2),
                                             [&](QPainter &m) { m.strokePath(path, white); }));
            }
            return masks;
        },
        &made);
    if (!kept)
        return directly([&](Canvas &c) { c.strokePoints(spacing, minCount, maxCount, variant, build, pens); });
    const QList<coverage::Mask> &masks = *kept;
    for (int i = 0; i < masks.size() && i < pens.size(); ++i)
        coverage::replay(p, masks.at(i), pens.at(i).color(), place.offset);
}

} // namespace borders::kit
