#include "render/text/textcache.h"

#include "render/caches.h"
#include "render/coverage.h"
#include "render/text/textlook.h"

#include <functional>

#include <QDataStream>
#include <QIODevice>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace text {

namespace {

// Elements of a resting text's path above which its masks are made on first sight: about a hundred letters.
constexpr int kLongPathElements = 4096;

// Everything a layer's setup depends on. A long text stands in it by its length and hash instead of being copied
// into the key on every frame.
QByteArray setupKey(const Layer &layer, Fx fx, bool perCluster)
{
    QByteArray key;
    QDataStream s(&key, QIODevice::WriteOnly);
    if (layer.text.size() > kLongLineChars)
        s << qint64(layer.text.size()) << quint64(qHash(layer.text));
    else
        s << layer.text;
    s << layer.font << layer.fontSize << layer.rect << textfx::info(fx).oneLine << perCluster;
    return key;
}

bool whole(double v)
{
    return std::abs(v - std::round(v)) < 1e-9;
}

QPen outlinePen(const Layer &layer, const QColor &color)
{
    return QPen(color, 2.0 * layer.outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The outline and fill masks of path rasterised through transform on a device of size, in drawing order.
QList<coverage::Mask> glyphMasks(const QPainterPath &path, const Layer &layer, bool outline, const QSize &size,
                                 const QTransform &transform, bool antialiased)
{
    const double scale =
        std::max(std::hypot(transform.m11(), transform.m12()), std::hypot(transform.m21(), transform.m22()));
    coverage::Rasterizer rasterizer(size, transform, antialiased, nullptr);
    QList<coverage::Mask> group;
    if (outline) {
        const QPen pen = outlinePen(layer, Qt::white);
        const double reach = layer.outlineWidth * scale + 2;
        group.append(
            rasterizer.takeStriped(coverage::deviceBounds(path, transform, 2.0 * layer.outlineWidth * scale + 3), path,
                                   reach, [&](QPainter &m, const QPainterPath &part) { m.strokePath(part, pen); }));
    }
    group.append(rasterizer.takeStriped(coverage::deviceBounds(path, transform, 3), path, 2,
                                        [](QPainter &m, const QPainterPath &part) { m.fillPath(part, Qt::white); }));
    return group;
}

// The masks under key, made (and kept, while the render caches are on) when missing; null when they could not all
// be made, so the caller draws directly and nothing is kept.
const QList<coverage::Mask> *findOrMake(const QByteArray &key, const std::function<QList<coverage::Mask>()> &make,
                                        QList<coverage::Mask> *made)
{
    caches::LruStore<caches::MaskGroup> &store = caches::textMasks();
    const bool keep = caches::keeping();
    if (keep) {
        if (std::optional<caches::MaskGroup> kept = store.find(key)) {
            *made = std::move(*kept);
            return made;
        }
    }
    *made = make();
    if (!coverage::complete(*made))
        return nullptr;
    if (keep)
        store.insert(key, *made, coverage::groupBytes(key, *made));
    return made;
}

// What every kept mask of a layer's glyphs depends on besides where and how they are drawn: its setup's key and
// how the glyphs are rasterised.
QByteArray masksKey(QByteArray setupKey, const Layer &layer, bool outline, bool antialiased)
{
    QDataStream(&setupKey, QIODevice::Append) << layer.outlineWidth << outline << antialiased;
    return setupKey;
}

// A moving text's masks at offsets o (placedOffsetsAt for the scale) through a device scale of (sx, sy), kept under
// prefix. Rasterised in a frame of its own at its fraction of a pixel and placed by whole pixels: one picture per
// fraction, the same on every frame that lands on it. (Drawn through the device transform the glyph points would be
// summed with a different whole offset each frame, and rounding would move single outline points by 1/64 of a pixel
// from one frame to the next.) place gets the device pixel the frame's origin goes to, before the device's own move.
// Null when the text is out of reach or the masks cannot be had.
const QList<coverage::Mask> *movingMasks(const Setup &setup, const Layer &layer, const QByteArray &prefix,
                                         const Offsets &o, double sx, double sy, bool outline, bool antialiased,
                                         QList<coverage::Mask> *made, QPoint *place)
{
    // In device pixels: the text's offset, and its whole and fractional parts. The offset lies on the grid of places
    // already; rounding to it again only drops what multiplying by a scale that is not whole leaves over.
    const double dx = std::round(o.dx * sx * kPlacesPerPixel) / kPlacesPerPixel;
    const double dy = std::round(o.dy * sy * kPlacesPerPixel) / kPlacesPerPixel;
    const double ix = std::floor(dx);
    const double iy = std::floor(dy);
    const double fx64 = dx - ix;
    const double fy64 = dy - iy;
    const QRectF bounds = QTransform::fromScale(sx, sy).mapRect(setup.whole.controlPointRect());
    if (!(std::abs(bounds.left()) < 1e8 && std::abs(bounds.top()) < 1e8 && std::abs(ix) < 1e8 && std::abs(iy) < 1e8 &&
          bounds.width() < 1e5 && bounds.height() < 1e5))
        return nullptr;
    // Room for the outline and the antialiased edge, at least a few pixels however small the text is drawn.
    const int margin = std::max(4, int(std::ceil(std::max(sx, sy) * (2 * std::max(0, layer.outlineWidth) + 4))));
    const int bx = int(std::floor(bounds.left())) - margin;
    const int by = int(std::floor(bounds.top())) - margin;
    const QSize size(int(std::ceil(bounds.width())) + 2 * margin + 2, int(std::ceil(bounds.height())) + 2 * margin + 2);
    QByteArray key = prefix;
    QDataStream(&key, QIODevice::Append) << quint8('M') << qint32(std::lround(fx64 * 64))
                                         << qint32(std::lround(fy64 * 64)) << sx << sy;
    *place = QPoint(bx + int(ix), by + int(iy));
    return findOrMake(
        key,
        [&] {
            return glyphMasks(setup.whole, layer, outline, size, QTransform(sx, 0, 0, sy, fx64 - bx, fy64 - by),
                              antialiased);
        },
        made);
}

// Bytes a setup takes, roughly: its paths and texts.
qint64 setupBytes(const Setup &setup)
{
    const qint64 element = sizeof(QPainterPath::Element);
    qint64 bytes = sizeof(Setup) + setup.whole.elementCount() * element;
    for (const Line &line : setup.lines) {
        bytes += sizeof(Line) + line.text.size() * 2 + line.clusters.size() * 40 +
                 line.chunks.size() * qint64(sizeof(Chunk)) + line.path.elementCount() * element;
        for (const QPainterPath &p : line.clusterPaths)
            bytes += sizeof(QPainterPath) + p.elementCount() * element;
    }
    return bytes;
}

// The neon glow of a resting text: its strokes kept as masks on the glow picture.
void drawKeptGlow(QPainter &painter, const QByteArray &prefix, const QPainterPath &path, const Layer &layer, double T)
{
    const QRectF box = glowBox(path, layer);
    if (box.isEmpty())
        return;
    const QSize size = glowPictureSize(box);
    const QTransform toGlow = glowTransform(box, size);
    QByteArray key = prefix;
    QDataStream(&key, QIODevice::Append) << quint8('G') << double(layer.fontSize);
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *strokes = findOrMake(
        key,
        [&] {
            coverage::Rasterizer rasterizer(size, toGlow, true, nullptr);
            QList<coverage::Mask> group;
            const double scale = std::max(std::abs(toGlow.m11()), std::abs(toGlow.m22()));
            for (int n = kGlowStrokes; n >= 1; --n) {
                const QPen pen = glowPen(layer, n, Qt::white);
                // In strips, as the glyphs are: one stroke of a long line's whole path slows down with the square
                // of its length.
                group.append(
                    rasterizer.takeStriped(QRectF(QPointF(0, 0), QSizeF(size)), path, pen.widthF() / 2 * scale + 2,
                                           [&](QPainter &m, const QPainterPath &part) { m.strokePath(part, pen); }));
            }
            return group;
        },
        &made);
    drawNeonGlow(painter, path, layer, T, strokes);
}

// A QPainterPath works out the form the painter draws, and its bounds, the first time they are asked for, and keeps
// them in its shared data without a lock. A kept setup is drawn by several render threads at once, so each of its
// paths gets them here, on the one thread that made it, before any other thread sees it.
void prepareForThreads(const Setup &setup)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&pixel);
    auto prepare = [&p](const QPainterPath &path) {
        if (path.isEmpty())
            return;
        path.boundingRect();
        path.controlPointRect();
        p.fillPath(path, Qt::black);
    };
    prepare(setup.whole);
    for (const Line &line : setup.lines) {
        prepare(line.path);
        for (const QPainterPath &cluster : line.clusterPaths)
            prepare(cluster);
    }
}

// The setup of layer drawn with fx, kept for the last few layers seen (and made afresh when caching is off). key
// gets the key it is kept under, or stays empty when caching is off.
std::shared_ptr<const Setup> setupFor(const Layer &layer, Fx fx, QByteArray *key)
{
    if (!caches::keeping())
        return std::make_shared<const Setup>(makeSetup(layer, fx));
    caches::LruStore<std::shared_ptr<const Setup>> &store = caches::textSetups();
    // The same key as setupKey(layer, fx, setup.perCluster) for every setup that is not windowed.
    *key = setupKey(layer, fx, (fx == Fx::Wave || fx == Fx::Type) && !needsShaping(layer.text));
    if (std::optional<std::shared_ptr<const Setup>> kept = store.find(*key))
        return *kept;
    std::shared_ptr<const Setup> setup = std::make_shared<const Setup>(makeSetup(layer, fx));
    prepareForThreads(*setup);
    store.insert(*key, setup, setupBytes(*setup));
    return setup;
}

// Whether setup may be drawn on painter from kept masks; limit gets a scrolling text's rectangle in device pixels.
Way wayFor(const QPainter &painter, const Setup &setup, const Layer &layer, Fx fx, QRect *limit)
{
    // A long text is shaped for what is visible on each frame: nothing of it stays the same to keep.
    if (setup.windowed)
        return Way::Direct;
    const textfx::TextEffectInfo &effect = textfx::info(fx);
    const bool moving = effect.moves;
    // A moving text on an image is always rasterised in its own frame (see drawKept), kept or not, so that keeping
    // it changes nothing; a resting one is drawn directly unless its masks may be kept.
    if (!(moving ? coverage::blendsExactly(painter) : coverage::replayable(painter)))
        return Way::Direct;
    // A typed shaped line is cut anew as it grows.
    if (effect.reshapes || (fx == Fx::Type && setup.complex))
        return Way::Direct;
    // The rainbow's gradient drifts; only its outline stays as it was.
    if (fx == Fx::Rainbow && layer.outlineWidth <= 0)
        return Way::Direct;
    const QTransform device = painter.deviceTransform();
    // A moving text is placed by whole device pixels from its own picture: the painter may only move it by whole
    // pixels and scale it (a frame at twice the output size, or drawn small for a monitor or a pixel matrix), so that
    // its places within a pixel stay the few of its grid (placedOffsetsAt).
    const double sx = device.m11(), sy = device.m22();
    if (moving && !(device.type() <= QTransform::TxScale && whole(device.dx()) && whole(device.dy()) && sx > 0 &&
                    sy > 0 && sx <= 16 && sy <= 16))
        return Way::Direct;

    // The scrolling effects show only what lies in the layer's rectangle. Through a painter that only scales and
    // moves, the raster engine cuts a rectangle at its two corners rounded to whole device pixels: a plain cut.
    if (effect.scrolls) {
        const QPointF from = device.map(layer.rect.topLeft());
        const QPointF to =
            device.map(QPointF(layer.rect.x() + layer.rect.width(), layer.rect.y() + layer.rect.height()));
        for (const double v : {from.x(), from.y(), to.x(), to.y()}) {
            if (!(std::abs(v) < 1e9))
                return Way::Direct;
        }
        *limit = QRect(QPoint(qRound(from.x()), qRound(from.y())), QPoint(qRound(to.x()) - 1, qRound(to.y()) - 1));
        if (limit->isEmpty())
            return Way::Hidden;
    }
    return Way::Kept;
}

} // namespace

Plan planFor(const QPainter &painter, const Layer &layer, Fx fx)
{
    Plan plan;
    QByteArray keptUnder;
    plan.setup = setupFor(layer, fx, &keptUnder);
    plan.way = wayFor(painter, *plan.setup, layer, fx, &plan.limit);
    if (plan.way == Way::Kept) {
        const bool outline = fx != Fx::Neon && layer.outlineWidth > 0;
        plan.key = masksKey(keptUnder.isEmpty() ? setupKey(layer, fx, plan.setup->perCluster) : keptUnder, layer,
                            outline, painter.testRenderHint(QPainter::Antialiasing));
    }
    return plan;
}

Kept drawKept(QPainter &painter, const Plan &plan, const Layer &layer, Fx fx, double T)
{
    const Setup &setup = *plan.setup;
    const bool moving = textfx::info(fx).moves;
    const QTransform device = painter.deviceTransform();
    const double sx = device.m11(), sy = device.m22();
    const QRect &limit = plan.limit;

    const double opacity = painter.opacity() * effectOpacity(fx, T);

    const bool outline = fx != Fx::Neon && layer.outlineWidth > 0;
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    QByteArray key = plan.key;
    QDataStream stream(&key, QIODevice::Append);

    QList<coverage::Mask> made;
    const QList<coverage::Mask> *group = nullptr;
    QPoint offset;
    if (moving) {
        group = movingMasks(setup, layer, key, placedOffsetsAt(setup, layer, fx, T, sx, sy), sx, sy, outline,
                            antialiased, &made, &offset);
        if (!group)
            return Kept::Nothing;
        offset += QPoint(int(device.dx()), int(device.dy()));
    } else {
        // The glow picture is made in layer coordinates: every band of a frame shares it, whatever its device.
        const QByteArray glowKey = key;
        const int shown = std::min(shownAt(setup, fx, T), setup.clusterCount);
        const QSize size(painter.device()->width(), painter.device()->height());
        stream << quint8('S') << device << size << (fx == Fx::Type ? shown : -1);
        caches::LruStore<caches::MaskGroup> &store = caches::textMasks();
        const bool kept = store.find(key).has_value();
        QPainterPath path;
        const bool needPath = !kept || fx == Fx::Neon;
        if (needPath)
            path = makeShape(setup, layer, fx, T).path;
        // Typing into a resting text changes it every frame; masks wait until it has stayed the same once. A long
        // text is made into masks at once: drawn directly, Qt strokes and fills its lines' whole paths, which costs
        // several times more than the masks in strips (a second for a frame of neon text).
        if (!kept && !caches::seenBefore(key) && path.elementCount() < kLongPathElements)
            return Kept::Nothing;
        group = findOrMake(
            key, [&] { return glyphMasks(path, layer, outline, size, device, antialiased); }, &made);
        if (!group)
            return Kept::Nothing;
        if (fx == Fx::Neon && opacity > 0) {
            painter.save();
            painter.setOpacity(opacity);
            drawKeptGlow(painter, glowKey, path, layer, T);
            painter.restore();
        }
    }
    if (opacity <= 0)
        return Kept::Drawn;
    QImage &image = *static_cast<QImage *>(painter.device());
    if (outline)
        coverage::replay(image, group->at(0), layer.outline, opacity, offset, limit);
    if (fx == Fx::Rainbow)
        return Kept::FillLeft;
    coverage::replay(image, group->last(), layer.color, opacity, offset, limit);
    return Kept::Drawn;
}

void readyPlace(const Layer &layer, double scale, int place)
{
    const Fx fx = fxFromId(layer.textFx);
    const textfx::TextEffectInfo &effect = textfx::info(fx);
    if (!caches::keeping() || !effect.moves || layer.text.isEmpty() || !(layer.fontSize > 0) || !(scale > 0) ||
        scale > 16 || place < 0 || place >= kPlacesPerPixel)
        return;
    QByteArray keptUnder;
    const std::shared_ptr<const Setup> setup = setupFor(layer, fx, &keptUnder);
    if (setup->windowed)
        return;
    const bool outline = fx != Fx::Neon && layer.outlineWidth > 0;
    // The scrolling effects move along one axis on the grid of places; the other offset stays whole. At a scale that
    // is not a whole factor the grid is the device's (placedOffsetsAt).
    Offsets o;
    (fx == Fx::Left || fx == Fx::Right ? o.dx : o.dy) =
        double(place) / kPlacesPerPixel / (wholeFactor(scale) ? 1.0 : scale);
    QList<coverage::Mask> made;
    QPoint at;
    movingMasks(*setup, layer, masksKey(keptUnder, layer, outline, true), o, scale, scale, outline, true, &made, &at);
}

} // namespace text
