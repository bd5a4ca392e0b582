#include "render/text/textcache.h"

#include "render/coverage.h"
#include "render/rendercache.h"

#include <functional>

#include <QDataStream>
#include <QIODevice>
#include <QPaintDevice>

#include <cmath>

namespace text {

namespace {

// Layers drawn in one frame: the scene's few text layers, the overlay and the edited scene's.
constexpr int kSetups = 8;
// Room for every pixel fraction of a two-line ticker at 1080p (about 25 MB), besides the resting texts.
constexpr qint64 kMaskBudget = 64LL * 1024 * 1024;
constexpr int kGlowReduction = 3;
constexpr double kMaxGlowBox = 30000;

struct KeptSetup
{
    QByteArray key;
    std::shared_ptr<const Setup> setup;
};

QList<KeptSetup> &setups()
{
    static QList<KeptSetup> list;
    return list;
}

coverage::Store &masks()
{
    static coverage::Store store(kMaskBudget);
    return store;
}

QByteArray setupKey(const Layer &layer, Fx fx, const Setup *setup = nullptr)
{
    QByteArray key;
    QDataStream s(&key, QIODevice::WriteOnly);
    const bool joined = fx == Fx::Left || fx == Fx::Right;
    const bool perCluster = setup ? setup->perCluster : false;
    s << layer.text << layer.font << layer.fontSize << layer.rect << joined << perCluster;
    return key;
}

bool whole(double v)
{
    return std::abs(v - std::round(v)) < 1e-9;
}

bool moves(Fx fx)
{
    return fx == Fx::Left || fx == Fx::Right || fx == Fx::Up || fx == Fx::Down || fx == Fx::Bounce;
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
        group.append(rasterizer.take(coverage::deviceBounds(path, transform, 2.0 * layer.outlineWidth * scale + 3),
                                     [&](QPainter &m) { m.strokePath(path, pen); }));
    }
    group.append(
        rasterizer.take(coverage::deviceBounds(path, transform, 3), [&](QPainter &m) { m.fillPath(path, Qt::white); }));
    return group;
}

// The masks under key, made (and kept, while the render caches are on) when missing.
const QList<coverage::Mask> *findOrMake(const QByteArray &key, const std::function<QList<coverage::Mask>()> &make,
                                        QList<coverage::Mask> *made)
{
    const bool keep = rendercache::enabled();
    if (!keep)
        masks().clear();
    else if (const QList<coverage::Mask> *kept = masks().find(key))
        return kept;
    *made = make();
    if (keep) {
        if (const QList<coverage::Mask> *kept = masks().insert(key, *made))
            return kept;
    }
    return made;
}

// The neon glow of a resting text: its four strokes kept as masks on the third-size glow image, blended there with
// the breathing colour, and the image drawn over the glyph box as the direct drawing does.
void drawKeptGlow(QPainter &painter, const QByteArray &prefix, const QPainterPath &path, const Layer &layer, double T)
{
    const double S = layer.fontSize;
    const double g = S * 0.2;
    const QRectF box = path.boundingRect().adjusted(-g, -g, g, g);
    if (!(box.width() > 0 && box.height() > 0 && box.width() < kMaxGlowBox && box.height() < kMaxGlowBox))
        return;
    // Blended anew on every frame; only the memory of a glow of ordinary size is kept from one frame to the next.
    static QImage kept;
    QImage once;
    const QSize size(std::max(1, int(box.width() / kGlowReduction)), std::max(1, int(box.height() / kGlowReduction)));
    QImage &glow = qint64(size.width()) * size.height() <= 1024 * 1024 ? kept : once;
    if (glow.size() != size || !glow.isDetached())
        glow = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (glow.isNull())
        return;
    glow.fill(Qt::transparent);
    const QTransform toGlow = QTransform::fromTranslate(-box.x(), -box.y()) *
                              QTransform::fromScale(glow.width() / box.width(), glow.height() / box.height());
    QByteArray key = prefix;
    QDataStream(&key, QIODevice::Append) << quint8('G') << S;
    QList<coverage::Mask> made;
    const QList<coverage::Mask> *strokes = findOrMake(
        key,
        [&] {
            coverage::Rasterizer rasterizer(glow.size(), toGlow, true, nullptr);
            QList<coverage::Mask> group;
            for (int n = 4; n >= 1; --n) {
                const QPen pen(Qt::white, S * 0.07 * n, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                group.append(rasterizer.take(QRectF(glow.rect()), [&](QPainter &m) { m.strokePath(path, pen); }));
            }
            return group;
        },
        &made);
    const double breath = 0.2 * std::sin(7 * T) + 0.8;
    for (int n = 4; n >= 1; --n) {
        QColor c = layer.outline;
        const double alpha = breath * 0.13 * (5 - n);
        c.setAlphaF(float(alpha > 0 ? (alpha < 1 ? alpha : 1) : 0));
        coverage::replay(glow, strokes->at(4 - n), c, 1.0);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, glow);
    painter.restore();
}

} // namespace

std::shared_ptr<const Setup> setupFor(const Layer &layer, Fx fx)
{
    if (!rendercache::enabled()) {
        setups().clear();
        return std::make_shared<const Setup>(makeSetup(layer, fx));
    }
    QByteArray key;
    {
        QDataStream s(&key, QIODevice::WriteOnly);
        const bool joined = fx == Fx::Left || fx == Fx::Right;
        const bool perCluster = !needsShaping(layer.text) && (fx == Fx::Wave || fx == Fx::Type);
        s << layer.text << layer.font << layer.fontSize << layer.rect << joined << perCluster;
    }
    QList<KeptSetup> &list = setups();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).key == key) {
            list.move(i, 0);
            return list.first().setup;
        }
    }
    std::shared_ptr<const Setup> setup = std::make_shared<const Setup>(makeSetup(layer, fx));
    list.prepend({key, setup});
    while (list.size() > kSetups)
        list.removeLast();
    return setup;
}

Kept drawKept(QPainter &painter, const Setup &setup, const Layer &layer, Fx fx, double T)
{
    const bool moving = moves(fx);
    // A moving text on an image is always rasterised in its own frame (see below), kept or not, so that keeping
    // it changes nothing; a resting one is drawn directly unless its masks may be kept.
    if (!(moving ? coverage::blendsExactly(painter) : coverage::replayable(painter)))
        return Kept::Nothing;
    // Pulse scales and wave bends the glyphs differently on every frame.
    if (fx == Fx::Pulse || fx == Fx::Wave || (fx == Fx::Type && setup.complex))
        return Kept::Nothing;
    // The rainbow's gradient drifts; only its outline stays as it was.
    if (fx == Fx::Rainbow && layer.outlineWidth <= 0)
        return Kept::Nothing;
    const QTransform device = painter.deviceTransform();
    if (moving && !(device.type() <= QTransform::TxTranslate && whole(device.dx()) && whole(device.dy())))
        return Kept::Nothing;

    // The scrolling effects show only what lies in the layer's rectangle; on whole pixels that clip is a plain cut.
    QRect limit;
    if (fx == Fx::Left || fx == Fx::Right || fx == Fx::Up || fx == Fx::Down) {
        const QRectF r = device.mapRect(layer.rect);
        if (!(whole(r.x()) && whole(r.y()) && whole(r.width()) && whole(r.height())))
            return Kept::Nothing;
        limit = r.toRect();
        if (limit.isEmpty())
            return Kept::Drawn;
    }

    double opacity = painter.opacity();
    if (fx == Fx::Blink && 1.5 * T - std::floor(1.5 * T) > 0.6)
        opacity = 0;
    if (fx == Fx::Fade)
        opacity *= 0.5 - 0.5 * std::cos(2 * T);

    const bool outline = fx != Fx::Neon && layer.outlineWidth > 0;
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    QByteArray key = setupKey(layer, fx, &setup);
    QDataStream stream(&key, QIODevice::Append);
    stream << layer.outlineWidth << outline << antialiased;

    QList<coverage::Mask> made;
    const QList<coverage::Mask> *group = nullptr;
    QPoint offset;
    if (moving) {
        // Rasterised in a frame of its own at its fraction of a pixel and placed by whole pixels: one picture per
        // fraction, the same on every frame that lands on it. (Drawn through the device transform the glyph
        // points would be summed with a different whole offset each frame, and rounding would move single
        // outline points by 1/64 of a pixel from one frame to the next.)
        const Offsets o = placedOffsetsAt(setup, layer, fx, T);
        const double ix = std::floor(o.dx);
        const double iy = std::floor(o.dy);
        const double fx64 = o.dx - ix;
        const double fy64 = o.dy - iy;
        const QRectF bounds = setup.whole.controlPointRect();
        if (!(std::abs(bounds.left()) < 1e8 && std::abs(bounds.top()) < 1e8 && std::abs(ix) < 1e8 &&
              std::abs(iy) < 1e8 && bounds.width() < 1e5 && bounds.height() < 1e5))
            return Kept::Nothing;
        const int margin = 2 * std::max(0, layer.outlineWidth) + 4;
        const int bx = int(std::floor(bounds.left())) - margin;
        const int by = int(std::floor(bounds.top())) - margin;
        const QSize size(int(std::ceil(bounds.width())) + 2 * margin + 2,
                         int(std::ceil(bounds.height())) + 2 * margin + 2);
        stream << quint8('M') << qint32(std::lround(fx64 * 64)) << qint32(std::lround(fy64 * 64));
        group = findOrMake(
            key,
            [&] {
                return glyphMasks(setup.whole, layer, outline, size, QTransform::fromTranslate(fx64 - bx, fy64 - by),
                                  antialiased);
            },
            &made);
        offset = QPoint(bx + int(ix) + int(device.dx()), by + int(iy) + int(device.dy()));
    } else {
        const int shown = std::min(shownAt(setup, fx, T), setup.clusterCount);
        const QSize size(painter.device()->width(), painter.device()->height());
        stream << quint8('S') << device << size << (fx == Fx::Type ? shown : -1);
        // Typing into a resting text changes it every frame; masks wait until it has stayed the same once.
        if (!masks().find(key) && !coverage::seenBefore(key))
            return Kept::Nothing;
        QPainterPath path;
        const bool needPath = !masks().find(key) || fx == Fx::Neon;
        if (needPath)
            path = makeShape(setup, layer, fx, T).path;
        group = findOrMake(
            key, [&] { return glyphMasks(path, layer, outline, size, device, antialiased); }, &made);
        if (fx == Fx::Neon && opacity > 0) {
            painter.save();
            painter.setOpacity(opacity);
            drawKeptGlow(painter, key, path, layer, T);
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

qint64 keptBytes()
{
    return masks().bytesHeld();
}

} // namespace text
