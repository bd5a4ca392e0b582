#include "render/borderstyles/borderkit.h"

#include "render/borderstyles/strokecoverage.h"
#include "render/caches.h"
#include "render/coverage.h"
#include "render/fillcoverage.h"

#include <QDataStream>
#include <QIODevice>
#include <QPaintDevice>

#include <cstring>
#include <vector>

namespace borders::kit {

namespace {

// Outlines of more vertices than this are dashed another way: Qt's dasher and rasteriser slow down with the edges.
constexpr int kManyElements = 256;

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

// Strokes outline with pen, a dash pattern of one dash and one gap. An outline of many vertices is stroked in
// pieces cut in the middle of gaps, where nothing is drawn, so the dashes are those of one stroke; a piece is
// stroked only when it reaches the device. Qt's rasteriser slows down with the edges each row holds, and each band
// of a frame needs only the pieces over it.
void strokeDashed(QPainter &p, const QPainterPath &outline, const QPen &pen)
{
    const QList<qreal> pattern = pen.dashPattern();
    const double pw = pen.widthF();
    const QPaintDevice *device = p.device();
    if (outline.elementCount() <= kManyElements || pattern.size() != 2 || !(pw > 0) || !device) {
        p.strokePath(outline, pen);
        return;
    }
    const double period = (pattern.at(0) + pattern.at(1)) * pw;
    const double gapMiddle = (pattern.at(0) + pattern.at(1) / 2) * pw;
    // Pieces of several periods: few enough calls, few enough edges in each.
    const double pieceLength = period * std::max(1.0, std::ceil(256 / period));
    const QRectF shown = p.deviceTransform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    const double start = pen.dashOffset() * pw; // the pattern's position where the outline begins
    for (const QPolygonF &polygon : outline.toSubpathPolygons()) {
        // Arc length at the first cut: the middle of the first gap.
        double next = gapMiddle - std::fmod(std::fmod(start, period) + period, period);
        if (next < 0)
            next += period;
        double at = 0; // arc length at polygon[i]
        double pieceStart = 0;
        QPolygonF piece;
        auto flush = [&](const QPointF &end) {
            piece.append(end);
            if (piece.size() >= 2 && piece.boundingRect().adjusted(-pw, -pw, pw, pw).intersects(shown)) {
                QPainterPath path;
                path.addPolygon(piece);
                QPen part = pen;
                part.setDashOffset((start + pieceStart) / pw);
                p.strokePath(path, part);
            }
            piece.clear();
            piece.append(end);
        };
        if (polygon.isEmpty())
            continue;
        piece.append(polygon.first());
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
            const QPointF a = polygon.at(i), b = polygon.at(i + 1);
            const double length = QLineF(a, b).length();
            while (next <= at + length) {
                const double u = length > 0 ? (next - at) / length : 0;
                if (next - pieceStart >= pieceLength) {
                    flush(a + (b - a) * u);
                    pieceStart = next;
                }
                next += period;
            }
            at += length;
            piece.append(b);
        }
        piece.removeLast();
        flush(polygon.last());
    }
}

} // namespace

// ---- DirectCanvas

void DirectCanvas::stroke(const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    p.strokePath(outline, pen(color, width, cap, join));
}

void DirectCanvas::strokeWith(const QPen &pen)
{
    strokeDashed(p, outline, pen);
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

namespace {

// path's elements as they lie in memory, each value whole: the key is made for every border on every frame, and a
// data stream takes a thousand-point outline one value at a time.
void appendKey(QByteArray *key, const QPainterPath &path)
{
    struct Packed
    {
        double x, y;
        qint32 type, fillRule;
    };
    const int n = path.elementCount();
    const qsizetype at = key->size();
    key->resize(at + qsizetype(n) * qsizetype(sizeof(Packed)) + qsizetype(sizeof(qint32)));
    char *out = key->data() + at;
    const qint32 count = n;
    std::memcpy(out, &count, sizeof count);
    out += sizeof count;
    const qint32 fillRule = qint32(path.fillRule());
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        const Packed packed{e.x, e.y, qint32(e.type), fillRule};
        std::memcpy(out, &packed, sizeof packed);
        out += sizeof packed;
    }
}

} // namespace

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
    place.crowded = coverage::crowded(place.geometry, place.transform);
    appendKey(&place.key, place.geometry);
    QDataStream s(&place.key, QIODevice::Append);
    s << place.transform << w << place.size;
    return place;
}

MaskCanvas::MaskCanvas(QPainter &painter, const QPainterPath &outline, double w, const MaskPlace &place,
                       const Palette &palette, Reshaping reshaping)
    : p(painter), outline(outline), w(w), place(place), palette(palette), reshaping(reshaping)
{
    const QTransform &m = place.transform;
    scale = std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
    crowded = place.crowded;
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
    // Wide borders are mostly wholly covered pixels: kept as solid runs they fit the budget at the largest frames,
    // instead of being made again every frame.
    for (coverage::Mask &mask : *held)
        mask = coverage::compacted(mask);
    store.insert(key, *held, coverage::groupBytes(key, *held));
    return held;
}

// The walk's segments, each cut down to the pixels no later segment covers wholly. Laid in order in opaque colours
// they leave what the whole segments leave: a wholly covering opaque segment replaces whatever lay beneath it. A
// round-capped walk overlaps each pixel several times over; most of those layers are hidden.
QList<coverage::Mask> trimmed(const QList<coverage::Mask> &masks)
{
    QRect all;
    for (const coverage::Mask &m : masks)
        all |= m.rect;
    if (all.isEmpty() || masks.size() > 32767)
        return masks;
    std::vector<qint16> lastWhole(size_t(all.width()) * size_t(all.height()), -1);
    auto at = [&](int x, int y) -> qint16 & {
        return lastWhole[size_t(y - all.top()) * size_t(all.width()) + size_t(x - all.left())];
    };
    for (int i = 0; i < masks.size(); ++i) {
        const coverage::Mask &m = masks.at(i);
        for (const coverage::Run &run : m.runs) {
            for (int k = 0; k < run.length; ++k) {
                if (run.offset == coverage::kSolidRun || uchar(m.values.at(run.offset + k)) == 255)
                    at(run.x + k, run.y) = qint16(i);
            }
        }
    }
    QList<coverage::Mask> out;
    out.reserve(masks.size());
    for (int i = 0; i < masks.size(); ++i) {
        const coverage::Mask &m = masks.at(i);
        coverage::Mask t;
        QRect bounds;
        for (const coverage::Run &run : m.runs) {
            int k = 0;
            while (k < run.length) {
                while (k < run.length && at(run.x + k, run.y) > i)
                    ++k;
                const int start = k;
                while (k < run.length && at(run.x + k, run.y) <= i)
                    ++k;
                if (k > start) {
                    if (run.offset == coverage::kSolidRun) {
                        t.runs.append({run.x + start, run.y, k - start, coverage::kSolidRun});
                    } else {
                        t.runs.append({run.x + start, run.y, k - start, qint32(t.values.size())});
                        t.values.append(m.values.constData() + run.offset + start, k - start);
                    }
                    bounds |= QRect(run.x + start, run.y, k - start, 1);
                }
            }
        }
        t.rect = bounds;
        out.append(t);
    }
    return out;
}

const WalkColours &walkColours(const Palette &palette, int n, const std::function<QColor(double)> &colorAt)
{
    thread_local std::vector<WalkColours> kept; // most recent first
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].n == n && kept[i].palette == palette) {
            std::rotate(kept.begin(), kept.begin() + qsizetype(i), kept.begin() + qsizetype(i) + 1);
            return kept.front();
        }
    }
    if (kept.size() >= 16)
        kept.pop_back();
    WalkColours c;
    c.palette = palette;
    c.n = n;
    c.premultiplied.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        c.premultiplied[size_t(i)] = coverage::solidColor(colorAt(double(i) / n), palette.opacity);
        c.opaque = c.opaque && qAlpha(c.premultiplied[size_t(i)]) == 255;
    }
    kept.insert(kept.begin(), std::move(c));
    return kept.front();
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
            if (crowded) {
                // Qt's stroker and rasteriser take seconds on such an outline.
                QList<coverage::Mask> fillMade;
                const coverage::Mask *fill = zoneFill(&fillMade);
                if (!fill || !(scale > 0))
                    return QList<coverage::Mask>{coverage::Mask{QRect(), {}, {}, true}};
                return QList<coverage::Mask>{strokecoverage::stroke(place.geometry.toSubpathPolygons(place.transform),
                                                                    true, width * scale, cap, fill,
                                                                    QRect(QPoint(0, 0), place.size), join)};
            }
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

const coverage::Mask *MaskCanvas::zoneFill(QList<coverage::Mask> *made)
{
    // Kept: it depends on the geometry alone, while what is laid through it changes every frame.
    QByteArray key = place.key;
    QDataStream(&key, QIODevice::Append) << quint8('Z');
    auto make = [&] {
        if (crowded) {
            const QRect area = coverage::deviceBounds(place.geometry, place.transform, 2).toAlignedRect() &
                               QRect(QPoint(0, 0), place.size);
            return QList<coverage::Mask>{coverage::filled(place.geometry, place.transform, area)};
        }
        return QList<coverage::Mask>{coverage::rasterize(
            place.size, place.transform, true, coverage::deviceBounds(place.geometry, place.transform, 2), nullptr,
            [&](QPainter &m) { m.fillPath(place.geometry, Qt::white); })};
    };
    if (reshaping == Reshaping::FirstSight) {
        // A shape seen once (a zone being dragged) keeps nothing.
        *made = make();
        return coverage::complete(*made) ? &made->first() : nullptr;
    }
    const QList<coverage::Mask> *fill = groupFor(key, make, made);
    return fill ? &fill->first() : nullptr;
}

void MaskCanvas::layStroke(const strokecoverage::Pieces &pieces, const coverage::Mask &fill, const QColor &color)
{
    // Only the rows this device shows (one band of the frame, say).
    const QRect shown =
        QRect(-place.offset, QSize(p.device()->width(), p.device()->height())) & QRect(QPoint(0, 0), place.size);
    const coverage::Mask mask = strokecoverage::stroke(pieces, &fill, shown);
    if (!mask.rect.isEmpty())
        coverage::replay(p, mask, color, place.offset);
}

void MaskCanvas::strokeWith(const QPen &pen)
{
    // The dashes of an outline of many vertices: Qt's dasher and rasteriser meet thousands of edges on their rows.
    // The band the dashes lie on and the arc length at each of its pixels are kept; each frame cuts the band to
    // the dashes where the pattern then stands.
    const QList<qreal> pattern = pen.dashPattern();
    const double pw = pen.widthF();
    if (place.geometry.elementCount() > kManyElements && pattern.size() == 2 && pw > 0 &&
        pen.capStyle() == Qt::FlatCap && pen.joinStyle() == Qt::BevelJoin && scale > 0) {
        QByteArray key = place.key;
        QDataStream(&key, QIODevice::Append) << quint8('D') << pw;
        caches::LruStore<caches::MaskGroup> &store = caches::borderMasks();
        std::optional<caches::MaskGroup> field = store.find(key);
        if (!field) {
            const QPen white(Qt::white, pw, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
            const coverage::Mask band =
                coverage::rasterize(place.size, place.transform, true,
                                    coverage::deviceBounds(place.geometry, place.transform, pw * scale + 2),
                                    &place.geometry, [&](QPainter &m) { m.strokePath(place.geometry, white); });
            if (!band.failed) {
                coverage::Mask arc;
                const QList<float> lengths =
                    strokecoverage::arcLengths(band, place.geometry.toSubpathPolygons(place.transform), pw * scale);
                arc.values = QByteArray(reinterpret_cast<const char *>(lengths.constData()),
                                        lengths.size() * qsizetype(sizeof(float)));
                field = caches::MaskGroup{band, arc};
                store.insert(key, *field, coverage::groupBytes(key, *field));
            }
        }
        if (field && field->size() == 2) {
            const coverage::Mask &band = field->at(0);
            const float *arc = field->at(1).values.size() == band.values.size() * qsizetype(sizeof(float))
                                   ? reinterpret_cast<const float *>(field->at(1).values.constData())
                                   : nullptr;
            const double unit = pw * scale; // one pen width in the masks' pixels
            const QRect shown = QRect(-place.offset, QSize(p.device()->width(), p.device()->height()));
            const coverage::Mask cut = strokecoverage::dashed(band, arc, pattern.at(0) * unit, pattern.at(1) * unit,
                                                              pen.dashOffset() * unit, shown);
            if (!cut.rect.isEmpty())
                coverage::replay(p, cut, pen.color(), place.offset);
            return;
        }
    }
    // Drawn anew every time; the clip is the zone, as for every other primitive.
    p.save();
    p.setClipPath(outline, Qt::IntersectClip);
    strokeDashed(p, outline, pen);
    p.restore();
}

void MaskCanvas::walk(const std::function<QColor(double)> &colorAt)
{
    QByteArray key = place.key;
    QDataStream(&key, QIODevice::Append) << quint8('W');
    // In opaque colours only what each segment shows of itself is laid; when those pieces are kept, the whole
    // segments are not needed (they may be too large to keep, and costly to make again every frame).
    QByteArray trimmedKey = key;
    QDataStream(&trimmedKey, QIODevice::Append) << quint8('T');
    {
        const int n = int(walkPoints(place.geometry, w).size());
        const WalkColours &colours = walkColours(palette, n, colorAt);
        if (colours.opaque) {
            if (std::optional<caches::MaskGroup> cut = caches::borderMasks().find(trimmedKey)) {
                if (cut->size() == n)
                    return replayWalk(*cut, colours);
            }
        }
    }
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *kept = groupFor(
        key,
        [&] {
            const QList<QPointF> points = walkPoints(place.geometry, w);
            const int n = int(points.size());
            const QPen white = pen(Qt::white, 2 * w, Qt::RoundCap, Qt::BevelJoin);
            coverage::Rasterizer rasterizer(place.size, place.transform, true, &place.geometry);
            QList<coverage::Mask> fillMade;
            if (crowded) {
                if (const coverage::Mask *fill = zoneFill(&fillMade))
                    rasterizer.useClipFill(*fill);
            }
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
    const int n = int(kept->size());
    const WalkColours &colours = walkColours(palette, n, colorAt);
    QList<coverage::Mask> shown;
    const QList<coverage::Mask> *masks = kept;
    if (colours.opaque) {
        const QList<coverage::Mask> whole = *kept;
        if (const QList<coverage::Mask> *cut = groupFor(
                trimmedKey, [&] { return trimmed(whole); }, &shown))
            masks = cut;
    }
    replayWalk(*masks, colours);
}

void MaskCanvas::replayWalk(const QList<coverage::Mask> &masks, const WalkColours &colours)
{
    // A band of the frame shows a few of the segments: the others are passed over.
    QImage &image = *static_cast<QImage *>(p.device());
    const QRect device = image.rect();
    for (qsizetype i = 0; i < masks.size(); ++i) {
        const coverage::Mask &mask = masks.at(i);
        if (mask.rect.translated(place.offset).intersects(device))
            coverage::replay(image, mask, colours.premultiplied[size_t(i)], place.offset);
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
            QList<coverage::Mask> fillMade;
            if (crowded) {
                if (const coverage::Mask *fill = zoneFill(&fillMade))
                    rasterizer.useClipFill(*fill);
            }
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
    if (reshaping != Reshaping::No) {
        // A new shape every few frames: worked out afresh, nothing kept but the zone's fill. Each thread keeps the
        // last shapes' pieces, which every band of a frame (and the next frame, mostly) lays again.
        QByteArray key = place.key;
        {
            QDataStream s(&key, QIODevice::Append);
            s << quint8('E') << spacing << minCount << maxCount << variant;
            for (const QPen &pen : pens)
                s << pen.widthF() << qint32(pen.capStyle());
        }
        struct Shape
        {
            QByteArray key;
            std::vector<std::shared_ptr<const strokecoverage::Pieces>> perPen;
        };
        thread_local std::vector<Shape> recent; // most recent first, a few
        auto found = std::find_if(recent.begin(), recent.end(), [&](const Shape &shape) { return shape.key == key; });
        if (found == recent.end()) {
            Shape shape{key, {}};
            const QList<QPointF> points = samplePath(place.geometry, spacing * w, minCount, maxCount);
            if (!points.isEmpty()) {
                const QPainterPath path = build(points);
                QList<QPolygonF> lines;
                bool closed = false;
                for (const QPolygonF &polygon : path.toSubpathPolygons(place.transform)) {
                    closed = polygon.size() > 2 && polygon.first() == polygon.last();
                    lines.append(polygon);
                }
                for (const QPen &pen : pens)
                    shape.perPen.push_back(strokecoverage::pieces(lines, closed, pen.widthF() * scale, pen.capStyle()));
            }
            if (recent.size() >= 3)
                recent.pop_back();
            recent.insert(recent.begin(), std::move(shape));
            found = recent.begin();
        }
        const Shape &shape = *found;
        QList<coverage::Mask> made;
        if (const coverage::Mask *fill = zoneFill(&made)) {
            for (size_t i = 0; i < shape.perPen.size() && i < size_t(pens.size()); ++i)
                layStroke(*shape.perPen[i], *fill, pens.at(qsizetype(i)).color());
            return;
        }
        return directly([&](Canvas &c) { c.strokePoints(spacing, minCount, maxCount, variant, build, pens); });
    }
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
            QList<coverage::Mask> fillMade;
            if (crowded) {
                if (const coverage::Mask *fill = zoneFill(&fillMade))
                    rasterizer.useClipFill(*fill);
            }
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
