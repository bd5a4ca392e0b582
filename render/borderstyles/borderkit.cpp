#include "render/borderstyles/borderkit.h"

#include "render/caches.h"
#include "render/coverage.h"

#include <QDataStream>
#include <QIODevice>
#include <QPaintDevice>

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

QByteArray maskKey(const QPainter &painter, const QPainterPath &outline, double w)
{
    QByteArray key;
    QDataStream s(&key, QIODevice::WriteOnly);
    s << outline << painter.deviceTransform() << w << painter.device()->width() << painter.device()->height();
    return key;
}

MaskCanvas::MaskCanvas(QPainter &painter, const QPainterPath &outline, double w, const QByteArray &key)
    : p(painter), outline(outline), w(w), prefix(key), transform(painter.deviceTransform())
{
    scale = std::max(std::hypot(transform.m11(), transform.m12()), std::hypot(transform.m21(), transform.m22()));
}

namespace {

// The masks of one group: found, or made with make into *made and kept (when they fit the budget; else used once).
// Null when they could not all be made: nothing is kept then, and the caller draws directly.
template <typename Make>
const QList<coverage::Mask> *groupFor(const QByteArray &key, Make make, QList<coverage::Mask> *made)
{
    caches::LruStore<caches::MaskGroup> &store = caches::borderMasks();
    if (const QList<coverage::Mask> *kept = store.find(key))
        return kept;
    *made = make();
    if (!coverage::complete(*made))
        return nullptr;
    if (const QList<coverage::Mask> *kept = store.insert(key, *made, coverage::groupBytes(key, *made)))
        return kept;
    return made;
}

} // namespace

QSize MaskCanvas::deviceSize() const
{
    return QSize(p.device()->width(), p.device()->height());
}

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
    QByteArray key = prefix;
    QDataStream(&key, QIODevice::Append) << quint8('S') << width << qint32(cap) << qint32(join);
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *masks = groupFor(
        key,
        [&] {
            const QPen white = pen(Qt::white, width, cap, join);
            return QList<coverage::Mask>{coverage::rasterize(
                deviceSize(), transform, true, coverage::deviceBounds(outline, transform, width * scale + 2), &outline,
                [&](QPainter &m) { m.strokePath(outline, white); })};
        },
        &made);
    if (!masks)
        return directly([&](Canvas &c) { c.stroke(color, width, cap, join); });
    coverage::replay(p, masks->first(), color);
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
    QByteArray key = prefix;
    QDataStream(&key, QIODevice::Append) << quint8('W');
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *kept = groupFor(
        key,
        [&] {
            const QList<QPointF> points = walkPoints(outline, w);
            const int n = int(points.size());
            const QPen white = pen(Qt::white, 2 * w, Qt::RoundCap, Qt::BevelJoin);
            coverage::Rasterizer rasterizer(deviceSize(), transform, true, &outline);
            QList<coverage::Mask> masks;
            masks.reserve(n);
            for (int i = 0; i < n; ++i) {
                const QLineF line(points.at(i), points.at((i + 1) % n));
                QPainterPath segment(line.p1());
                segment.lineTo(line.p2());
                masks.append(
                    rasterizer.take(coverage::deviceBounds(segment, transform, 2 * w * scale + 2), [&](QPainter &m) {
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
    for (int i = 0; i < n; ++i) {
        const QColor color = colorAt(double(i) / n);
        if (color.alpha() != 0)
            coverage::replay(p, masks.at(i), color);
    }
}

void MaskCanvas::bulbs(const std::function<std::optional<QColor>(int)> &colorAt)
{
    QByteArray key = prefix;
    QDataStream(&key, QIODevice::Append) << quint8('B');
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *kept = groupFor(
        key,
        [&] {
            const QList<QPointF> points = bulbPoints(outline, w);
            const double r = 0.9 * w;
            coverage::Rasterizer rasterizer(deviceSize(), transform, true, &outline);
            QList<coverage::Mask> masks;
            masks.reserve(points.size());
            for (const QPointF &c : points) {
                QPainterPath disc;
                disc.addEllipse(c, r, r);
                masks.append(rasterizer.take(coverage::deviceBounds(disc, transform, 2), [&](QPainter &m) {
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
            coverage::replay(p, masks.at(i), *color);
    }
}

void MaskCanvas::strokePoints(double spacing, int minCount, int maxCount, int variant,
                              const std::function<QPainterPath(const QList<QPointF> &)> &build, const QList<QPen> &pens)
{
    QByteArray key = prefix;
    QDataStream s(&key, QIODevice::Append);
    s << quint8('P') << spacing << minCount << maxCount << variant;
    for (const QPen &pen : pens)
        s << pen.widthF() << qint32(pen.capStyle()) << qint32(pen.joinStyle());
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *kept = groupFor(
        key,
        [&] {
            QList<coverage::Mask> masks;
            const QList<QPointF> points = samplePath(outline, spacing * w, minCount, maxCount);
            if (points.isEmpty())
                return masks;
            const QPainterPath path = build(points);
            coverage::Rasterizer rasterizer(deviceSize(), transform, true, &outline);
            for (const QPen &pen : pens) {
                QPen white = pen;
                white.setColor(Qt::white);
                masks.append(rasterizer.take(coverage::deviceBounds(path, transform, pen.widthF() * scale + 2),
                                             [&](QPainter &m) { m.strokePath(path, white); }));
            }
            return masks;
        },
        &made);
    if (!kept)
        return directly([&](Canvas &c) { c.strokePoints(spacing, minCount, maxCount, variant, build, pens); });
    const QList<coverage::Mask> &masks = *kept;
    for (int i = 0; i < masks.size() && i < pens.size(); ++i)
        coverage::replay(p, masks.at(i), pens.at(i).color());
}

} // namespace borders::kit
