#include "render/compositor.h"

#include "media/mediapool.h"
#include "model/limits.h"
#include "model/zonegeometry.h"
#include "render/borders.h"
#include "render/caches.h"
#include "render/coverage.h"
#include "render/drawingmode.h"
#include "render/drawmath.h"
#include "render/effects.h"
#include "render/fillcoverage.h"
#include "render/textlayer.h"
#include "render/zonescale.h"

#include <QDataStream>
#include <QIODevice>
#include <QPaintDevice>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

const QColor kMissingColor(60, 20, 20);
const QColor kAudioColor(40, 40, 46);

bool isWhole(double v)
{
    return std::abs(v - std::round(v)) < 1e-7;
}

// Whole pixels that QRect can also hold: a hand-edited zone may reach far beyond int, and then takes the slow path.
bool isPixelAligned(const QRectF &r)
{
    constexpr double kLimit = 1 << 29;
    for (const double v : {r.x(), r.y(), r.width(), r.height()}) {
        if (!isWhole(v) || !(std::abs(v) < kLimit))
            return false;
    }
    return true;
}

// Device-space rectangle of rect when the painter only scales and translates, with nothing but the world
// transform between painter and pixels.
bool deviceRect(const QPainter &painter, const QRectF &rect, QRectF *out)
{
    const QTransform &m = painter.worldTransform();
    if (painter.viewTransformEnabled() || m.type() > QTransform::TxScale || m.m11() <= 0 || m.m22() <= 0)
        return false;
    const QPaintDevice *device = painter.device();
    if (!device || device->devicePixelRatio() != 1)
        return false;
    *out = m.mapRect(rect);
    return true;
}

// source drawn into a size.width() × size.height() image (smooth when smooth), as a painter would draw it stretched
// into an integer-aligned rectangle of that size, kept for later frames. Null when caching is off or the picture
// would take more than half the stills' budget.
QImage scaledStill(const QImage &source, const QSize &size, bool smooth)
{
    caches::LruStore<QImage> &store = caches::scaledStills();
    if (!caches::keeping() || source.isNull() || size.isEmpty())
        return QImage();
    QByteArray key;
    QDataStream(&key, QIODevice::WriteOnly) << source.cacheKey() << size << smooth;
    if (std::optional<QImage> kept = store.find(key))
        return *kept;
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    if (bytes > store.budget() / 2)
        return QImage();
    const bool alpha = source.hasAlphaChannel();
    QImage image = caches::newImage(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    if (alpha)
        image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        if (alpha)
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, size.width(), size.height()), source);
    }
    store.insert(key, image, image.sizeInBytes());
    return image;
}

// The device pixels a rectangle between pixels covers wholly, and those it touches, when QRect can hold them.
bool coveredPixels(const QRectF &d, QRect *covered, QRect *touched)
{
    constexpr double kLimit = 1 << 29;
    for (const double v : {d.left(), d.top(), d.right(), d.bottom()}) {
        if (!(std::abs(v) < kLimit))
            return false;
    }
    *covered = QRect(QPoint(int(std::ceil(d.left())), int(std::ceil(d.top()))),
                     QPoint(int(std::floor(d.right())) - 1, int(std::floor(d.bottom())) - 1));
    *touched = QRect(QPoint(int(std::floor(d.left())), int(std::floor(d.top()))),
                     QPoint(int(std::ceil(d.right())) - 1, int(std::ceil(d.bottom())) - 1));
    return true;
}

// source, an opaque still, drawn into rect by painter, which only scales and moves it (to between device pixels),
// onto a picture of the frame's pixels from its origin (window's top left) to the far corner of reach, kept for
// later frames: over the pixels the still covers wholly, what it samples there. The painter's transform moved by the
// frame's origin is the same for every band of a frame and, for a painter on the whole frame, its own: the very
// samples drawing it directly takes. Null when caching is off or the picture would take more than half the stills'
// budget.
QImage placedStill(const QPainter &painter, const QImage &source, const QRectF &rect, const QRect &window,
                   const QRect &reach)
{
    caches::LruStore<QImage> &store = caches::scaledStills();
    const QSize size(reach.right() + 1 - window.left(), reach.bottom() + 1 - window.top());
    if (!caches::keeping() || source.isNull() || size.isEmpty())
        return QImage();
    const QTransform &m = painter.worldTransform();
    const QTransform placed(m.m11(), 0, 0, m.m22(), m.dx() - window.left(), m.dy() - window.top());
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    QByteArray key;
    QDataStream(&key, QIODevice::WriteOnly)
        << quint8('P') << source.cacheKey() << placed << rect << size << smooth << antialiased;
    if (std::optional<QImage> kept = store.find(key))
        return *kept;
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    if (bytes > store.budget() / 2)
        return QImage();
    QImage image = caches::newImage(size, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    image.fill(Qt::black);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.setRenderHint(QPainter::Antialiasing, antialiased);
        p.setTransform(placed);
        p.drawImage(rect, source);
    }
    store.insert(key, image, image.sizeInBytes());
    return image;
}

// A still placed between device pixels (a frame drawn at a scale like 0.37): the pixels it covers wholly are laid
// 1:1 from the samples drawn once (placedStill), which blends them as drawing them does; the pixels along its edges,
// which it covers in part, are drawn directly, cut to those rows and columns. Only for an opaque still at full
// opacity: drawn directly and antialiased, a see-through still's opacity is rounded with the coverage of every
// pixel, wholly covered or not, and a picture with alpha blends its edges otherwise when they are cut.
bool drawPlaced(QPainter &painter, const QImage &picture, const QRectF &rect, const QRectF &d)
{
    QRect covered, touched;
    if (painter.opacity() < 1 || picture.hasAlphaChannel() || !coveredPixels(d, &covered, &touched))
        return false;
    const QRect device(0, 0, painter.device()->width(), painter.device()->height());
    const QRect window = coverage::frameWindow(device.size());
    const QRect reach = covered & window;
    if (reach.isEmpty())
        return false;
    const QImage placed = placedStill(painter, picture, rect, window, reach);
    if (placed.isNull())
        return false;
    const QTransform m = painter.worldTransform();
    painter.save();
    painter.resetTransform();
    painter.drawImage(reach.topLeft(), placed, reach.translated(-window.topLeft()));
    const QRect edges[] = {
        QRect(touched.left(), touched.top(), touched.width(), covered.top() - touched.top()),
        QRect(QPoint(touched.left(), covered.bottom() + 1), touched.bottomRight()),
        QRect(QPoint(touched.left(), covered.top()), QPoint(covered.left() - 1, covered.bottom())),
        QRect(QPoint(covered.right() + 1, covered.top()), QPoint(touched.right(), covered.bottom()))};
    for (const QRect &edge : edges) {
        // A band of the frame draws the edges that cross it.
        if (!edge.intersects(device))
            continue;
        painter.save();
        painter.setClipRect(edge, Qt::IntersectClip);
        painter.setTransform(m);
        painter.drawImage(rect, picture);
        painter.restore();
    }
    painter.restore();
    return true;
}

// A still stretched into an integer-aligned rectangle is scaled once and then blitted 1:1, which is what the
// raster engine would have sampled anyway; one between pixels is drawn once as the painter draws it (drawPlaced);
// rotated placements take the plain path.
bool drawPrescaled(QPainter &painter, const QImage &picture, const QRectF &rect)
{
    if (!drawing::fast())
        return false;
    QRectF d;
    if (!deviceRect(painter, rect, &d))
        return false;
    if (!isPixelAligned(d))
        return drawPlaced(painter, picture, rect, d);
    const QRect target(qRound(d.x()), qRound(d.y()), qRound(d.width()), qRound(d.height()));
    // A band of the frame shows part of the scaled picture: what matters is that it lies within the frame.
    if (target.size() == picture.size() ||
        !coverage::frameWindow(QSize(painter.device()->width(), painter.device()->height())).contains(target))
        return false;
    const QImage scaled = scaledStill(picture, target.size(), painter.testRenderHint(QPainter::SmoothPixmapTransform));
    if (scaled.isNull())
        return false;
    painter.save();
    painter.resetTransform();
    painter.drawImage(target.topLeft(), scaled);
    painter.restore();
    return true;
}

// A still under a wide effect, both over the whole device: the effect lays the still's rows just ahead of itself
// instead of the still being copied in first, so each row of the picture is written once, while in the cache. The
// same pixels; false, with nothing drawn, when the two take other paths.
bool drawStillUnderEffect(QPainter &painter, const Layer &still, const Layer &effect, const PictureSource &source,
                          double t)
{
    if (!drawing::fast() || !still.visible || still.type != LayerType::Image || still.opacity < 1 || !effect.visible ||
        effect.type != LayerType::Effect || painter.opacity() < 1 || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QImage picture = source(still);
    QRectF d;
    if (picture.format() != QImage::Format_RGB32 || !deviceRect(painter, still.rect, &d))
        return false;
    const QSize device(painter.device()->width(), painter.device()->height());
    QImage beneath;
    QPoint at;
    if (!isPixelAligned(d)) {
        // Between device pixels, over every pixel of the frame: each is the still's alone, drawn once as the painter
        // draws it.
        const QRect window = coverage::frameWindow(device);
        QRect covered, touched;
        if (!coveredPixels(d, &covered, &touched) || !covered.contains(window))
            return false;
        beneath = placedStill(painter, picture, still.rect, window, window);
        if (beneath.isNull())
            return false;
        at = window.topLeft();
    } else {
        const QRect target(qRound(d.x()), qRound(d.y()), qRound(d.width()), qRound(d.height()));
        if (!target.contains(QRect(QPoint(0, 0), device)))
            return false;
        beneath = picture;
        if (target.size() != picture.size()) {
            if (!coverage::frameWindow(device).contains(target))
                return false;
            beneath = scaledStill(picture, target.size(), painter.testRenderHint(QPainter::SmoothPixmapTransform));
            if (beneath.format() != QImage::Format_RGB32)
                return false;
        }
        at = target.topLeft();
    }
    painter.save();
    painter.setOpacity(painter.opacity() * effect.opacity);
    const bool drawn = effects::drawOver(painter, effect.effect, effect.rect, t * effect.speed, effect.color,
                                         effect.color2, effect.density, beneath, at);
    painter.restore();
    return drawn;
}

// The smallest text height, in device pixels, at which a placeholder names why its picture is missing.
constexpr double kReasonMinPx = 6;

// A video frame converted to the size its rectangle covers on the device: copied there (within half a pixel of
// the rectangle's place). False when the sizes differ or the painter does more than scale and move.
bool drawVideoFrame(QPainter &painter, const QImage &picture, const QRectF &rect)
{
    QRectF d;
    if (!deviceRect(painter, rect, &d) || !(std::abs(d.x()) < (1 << 29)) || !(std::abs(d.y()) < (1 << 29)) ||
        picture.size() != QSize(qRound(d.width()), qRound(d.height())))
        return false;
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPoint(qRound(d.x()), qRound(d.y())), picture);
    painter.restore();
    return true;
}

void drawPlaceholder(QPainter &painter, const QRectF &rect, const QColor &fill, int pixelSize, const QString &text)
{
    painter.fillRect(rect, fill);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter, text);
}

} // namespace

namespace {

// The pool's pictures at the size the painter draws them, and its reasons for the ones it cannot show.
PictureSource poolPictures(const QPainter &painter, MediaPool *pool)
{
    const QTransform &m = painter.worldTransform();
    const double scale = std::sqrt(std::abs(m.determinant()));
    return [pool, scale](const Layer &layer) { return pool ? pool->image(layer, scale > 0 ? scale : 1.0) : QImage(); };
}

ProblemSource poolProblems(MediaPool *pool)
{
    return [pool](const Layer &layer) { return pool ? pool->problemText(layer) : QString(); };
}

} // namespace

void drawScene(QPainter &painter, const Scene &scene, MediaPool *pool, double t, bool placeholders)
{
    drawSceneFrom(painter, scene, poolPictures(painter, pool), t, placeholders, poolProblems(pool));
}

void drawLayer(QPainter &painter, const Layer &layer, MediaPool *pool, double t, bool placeholders)
{
    drawLayerFrom(painter, layer, poolPictures(painter, pool), t, placeholders, poolProblems(pool));
}

void drawSceneFrom(QPainter &painter, const Scene &scene, const PictureSource &source, double t, bool placeholders,
                   const ProblemSource &why)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QList<Layer> &layers = scene.layers;
    // Layers beyond the bound stay in the scene but are not drawn; so are generated effects beyond theirs, each a
    // whole picture computed every frame.
    const qsizetype count = std::min<qsizetype>(layers.size(), limits::kSceneLayersMax);
    QVarLengthArray<const Layer *, 64> shown;
    int effects = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (layers.at(i).type != LayerType::Effect || !layers.at(i).visible || ++effects <= limits::kSceneEffectsMax)
            shown.append(&layers.at(i));
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i + 1 < shown.size() && drawStillUnderEffect(painter, *shown[i], *shown[i + 1], source, t)) {
            ++i;
            continue;
        }
        drawLayerFrom(painter, *shown[i], source, t, placeholders, why);
    }
}

void drawLayerFrom(QPainter &painter, const Layer &layer, const PictureSource &source, double t, bool placeholders,
                   const ProblemSource &why)
{
    if (!layer.visible)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * layer.opacity);
    switch (layer.type) {
    case LayerType::Text:
        drawTextLayer(painter, layer, t);
        break;
    case LayerType::Effect:
        effects::draw(painter, layer.effect, layer.rect, t * layer.speed, layer.color, layer.color2, layer.density);
        break;
    case LayerType::Image:
    case LayerType::Video: {
        const QImage picture = source(layer);
        if (!picture.isNull()) {
            // Video frames come converted to the size they are drawn at: copied, not scaled again.
            if (layer.type == LayerType::Video) {
                if (!drawVideoFrame(painter, picture, layer.rect))
                    painter.drawImage(layer.rect, picture);
            } else if (!drawPrescaled(painter, picture, layer.rect)) {
                painter.drawImage(layer.rect, picture);
            }
        } else if (placeholders) {
            // The reason is left out where it could not be read (scene thumbnails): they then stay the same
            // whenever the reason arrives.
            const double textPx = 32 * std::sqrt(std::abs(painter.worldTransform().determinant()));
            const QString reason = why && textPx >= kReasonMinPx ? why(layer) : QString();
            drawPlaceholder(painter, layer.rect, kMissingColor, 32,
                            reason.isEmpty() ? layer.name : layer.name + QLatin1Char('\n') + reason);
        }
        break;
    }
    default:
        if (placeholders)
            drawPlaceholder(painter, layer.rect, kAudioColor, 36, QStringLiteral("♪  ") + layer.name);
        break;
    }
    painter.restore();
}

namespace {

// The transform from output pixels to frame pixels for a frame of size.
QTransform outputToFrame(const Project &project, const QSize &size)
{
    const double width = std::max(1, project.width);
    const double height = std::max(1, project.height);
    return QTransform::fromScale(size.width() / width, size.height() / height);
}

// The zone's outline as coverage in frame pixels (the frame is frameSize), split for the resampler, made once per
// shape and frame size. Null when it could not be made.
std::optional<zonescale::Cover> zoneCover(const Project &project, const Zone &zone, const QPainterPath &path,
                                          const QSize &frameSize)
{
    QByteArray key;
    {
        QDataStream s(&key, QIODevice::WriteOnly);
        s << frameSize << project.width << project.height;
    }
    key += zoneShapeKey(zone);
    caches::LruStore<caches::MaskGroup> &store = caches::zoneMasks();
    if (std::optional<caches::MaskGroup> kept = store.find(key))
        return zonescale::Cover{kept->at(0), kept->at(1)};
    const QTransform scale = outputToFrame(project, frameSize);
    const QRectF bounds = coverage::deviceBounds(path, scale, 2);
    // An outline criss-crossing the frame is filled from its edges' areas: Qt takes up to a second on it.
    const coverage::Mask mask =
        coverage::crowded(path, scale)
            ? coverage::filled(path, scale, bounds.toAlignedRect() & QRect(QPoint(0, 0), frameSize))
            : coverage::rasterize(frameSize, scale, true, bounds, nullptr,
                                  [&](QPainter &m) { m.fillPath(path, Qt::white); });
    if (mask.failed)
        return std::nullopt;
    zonescale::Cover cover = zonescale::split(mask);
    const QList<coverage::Mask> group = {cover.full, cover.edges};
    store.insert(key, group, coverage::groupBytes(key, group));
    return cover;
}

// The transform from picture pixels to frame pixels that shows zone's part of a picture of size (the frame has its
// size): the whole picture placed so that its part filling the zone lands on the zone, as drawImage(rect, picture,
// part) places it; for a spanned picture, none. False when the zone shows nothing.
bool pictureToFrame(const Project &project, const Zone &zone, const QSize &size, QTransform *out)
{
    if (project.fill == FillMode::Span) {
        *out = QTransform();
        return true;
    }
    const QRectF r = outputToFrame(project, size).mapRect(zone.rect);
    const QSizeF part = zone.rect.size().scaled(QSizeF(size), Qt::KeepAspectRatio);
    const double kx = r.width() / part.width();
    const double ky = r.height() / part.height();
    if (!(kx > 0 && ky > 0 && std::isfinite(kx) && std::isfinite(ky)))
        return false;
    const double px = (size.width() - part.width()) / 2;
    const double py = (size.height() - part.height()) / 2;
    *out = QTransform(kx, 0, 0, ky, r.x() - px * kx, r.y() - py * ky);
    return true;
}

// How the render path's own scaler draws zone's content of a picture of pictureSize, first placed over placed, onto a
// frame of the same size.
enum class Scaler { Unable, Nothing, Draws };
struct ScalerPlacement
{
    QRect clip;                            // frame pixels the picture is drawn through
    QRectF target;                         // where the whole picture lands, in frame pixels
    std::optional<zonescale::Cover> cover; // none for a plain rectangle: all of clip
};

Scaler scalerPlacement(const Project &project, const Zone &zone, const QPainterPath &path, const QSize &pictureSize,
                       const QRectF &placed, ScalerPlacement *out)
{
    const QTransform scale = outputToFrame(project, pictureSize);
    // A plain rectangle on whole pixels covers its pixels wholly: no mask is needed. Off whole pixels the raster
    // engine clips a rectangle without antialiasing; that stays with the general path.
    const QRectF inFrame = scale.mapRect(zone.rect);
    const bool plainRect = zone.shape == ZoneShape::Rectangle && zone.radius <= 0;
    if (plainRect && !isPixelAligned(inFrame))
        return Scaler::Unable;
    if (!plainRect) {
        out->cover = zoneCover(project, zone, path, pictureSize);
        if (!out->cover)
            return Scaler::Unable;
    }
    QTransform toFrame;
    if (!pictureToFrame(project, zone, pictureSize, &toFrame))
        return Scaler::Nothing;
    out->target = toFrame.mapRect(placed);
    out->clip = plainRect ? inFrame.toRect() : out->cover->full.rect;
    if (placed != QRectF(QRect(QPoint(0, 0), pictureSize)))
        out->clip &= drawmath::pixelsOf(out->target);
    return out->clip.isEmpty() ? Scaler::Nothing : Scaler::Draws;
}

// The pixels around zone's outline that a zone drawn as on black sets black (they may hold an earlier frame's
// border); empty for a plain rectangle, which covers its pixels wholly.
QRect blackReach(const Project &project, const Zone &zone, const QSize &pictureSize, const ScalerPlacement &placement)
{
    QRect reach;
    QTransform unused;
    if (placement.cover && zonePlacement(project, zone, pictureSize, &unused, &reach))
        return reach;
    return {};
}

// The zone's content drawn by the render path's own scaler, when the painter allows it: a 32-bit image device
// shown by a whole-pixel move from the frame, nothing else set that the scaler would ignore.
bool drawZoneContentFast(QPainter &painter, const Project &project, const Zone &zone, const QPainterPath &path,
                         const QImage &picture, const QTransform &base, const QRectF &placed, double opacity,
                         bool overBlack)
{
    QImage *target = zonescale::directTarget(painter);
    if (!target || picture.format() != QImage::Format_RGB32 || painter.opacity() < 1 ||
        painter.viewTransformEnabled() || base.type() > QTransform::TxTranslate || !isWhole(base.dx()) ||
        !isWhole(base.dy()) || std::abs(base.dx()) > 1e8 || std::abs(base.dy()) > 1e8)
        return false;
    ScalerPlacement placement;
    const Scaler scaler = scalerPlacement(project, zone, path, picture.size(), placed, &placement);
    if (scaler != Scaler::Draws)
        return scaler == Scaler::Nothing;
    // Frame pixels are shown on the device moved by base.
    const QPoint shift(int(std::lround(base.dx())), int(std::lround(base.dy())));
    const zonescale::Cover *cover = placement.cover ? &*placement.cover : nullptr;
    zonescale::drawThrough(*target, shift, placement.clip, picture, placement.target, cover, opacity, overBlack);
    if (overBlack) {
        const QRect reach = blackReach(project, zone, picture.size(), placement);
        if (!reach.isEmpty())
            zonescale::clearAround(*target, shift, reach, *cover);
    }
    return true;
}

// One zone's content: the picture's part that the zone shows, clipped to its outline; the picture first placed over
// placed (in picture pixels) and drawn at opacity. base maps frame pixels to the device; the frame is
// picture-sized.
void drawZoneContent(QPainter &painter, const Project &project, const Zone &zone, const QPainterPath &path,
                     const QImage &picture, const QTransform &base, Mapping mapping, const QRectF &placed,
                     double opacity, bool overBlack = false)
{
    const QRectF &r = zone.rect;
    if (!(r.width() > 0 && r.height() > 0))
        return;
    if (mapping == Mapping::Fast &&
        drawZoneContentFast(painter, project, zone, path, picture, base, placed, opacity, overBlack))
        return;
    if (overBlack) {
        // What the zone's outline may touch starts black, as on a new frame.
        QRect reach;
        QTransform toFrame;
        if (zonePlacement(project, zone, picture.size(), &toFrame, &reach)) {
            painter.save();
            painter.setWorldTransform(base);
            painter.fillRect(reach, Qt::black);
            painter.restore();
        }
    }
    const QTransform scale = outputToFrame(project, picture.size());
    const QTransform toDevice = scale * base;
    painter.save();
    painter.setWorldTransform(toDevice);
    // A plain rectangle on whole pixels clips exactly like its path, and lets the raster engine use its
    // rectangle fast paths.
    const QRectF inFrame = scale.mapRect(r);
    const bool plainRect = zone.shape == ZoneShape::Rectangle && zone.radius <= 0 && isPixelAligned(inFrame);
    if (plainRect) {
        painter.setWorldTransform(base);
        painter.setClipRect(inFrame.toRect());
        painter.setWorldTransform(toDevice);
    } else {
        painter.setClipPath(path);
    }
    QTransform toFrame;
    if (placed != QRectF(picture.rect())) {
        // A moved picture: its placement within the zone's view of the picture, cut where it ends.
        if (pictureToFrame(project, zone, picture.size(), &toFrame)) {
            painter.setWorldTransform(base);
            painter.setClipRect(drawmath::pixelsOf(toFrame.mapRect(placed)), Qt::IntersectClip);
            painter.setWorldTransform(toFrame * base);
            painter.setOpacity(painter.opacity() * opacity);
            painter.drawImage(placed, picture);
        }
    } else if (project.fill == FillMode::Span) {
        // The common picture covers the frame 1:1 in pixels: only the part under the zone is drawn.
        const QRect part =
            scale.mapRect(path.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1) & picture.rect();
        painter.setWorldTransform(base);
        painter.setOpacity(painter.opacity() * opacity);
        if (!part.isEmpty())
            painter.drawImage(part.topLeft(), picture, part);
    } else {
        const QSizeF source = r.size().scaled(QSizeF(picture.size()), Qt::KeepAspectRatio);
        const QRectF sourceRect((picture.width() - source.width()) / 2, (picture.height() - source.height()) / 2,
                                source.width(), source.height());
        painter.setOpacity(painter.opacity() * opacity);
        painter.drawImage(r, picture, sourceRect);
    }
    painter.restore();
}

// Output pixels the zone's outline covers: its rectangle, or for a hand-edited polygon whatever its points reach.
QRectF zoneBounds(const Zone &zone)
{
    if (zone.shape != ZoneShape::Polygon || zone.points.size() <= 2)
        return zone.rect.normalized();
    return zonePath(zone).controlPointRect() | zone.rect.normalized();
}

// Zones a later zone hides wholly: everything a zone draws (its content and border, grown by a pixel for
// antialiasing) lies within the frame pixels of a later plain rectangle on whole pixels that lays an opaque picture
// over each of its pixels. Skipping them leaves the same pixels; a wall of identical or nested zones costs one zone.
// Worked out in frame pixels, so every band of a frame skips the same zones.
std::vector<char> hiddenZones(const Project &project, const QSize &frameSize, bool opaque)
{
    std::vector<char> hidden(size_t(project.zones.size()), 0);
    if (!opaque || project.zones.size() < 2)
        return hidden;
    const QTransform scale = outputToFrame(project, frameSize);
    const QRect frame(QPoint(0, 0), frameSize);
    // The pixels later zones lay wholly, as few rectangles: one inside another adds nothing.
    constexpr size_t kMostCovers = 64;
    std::vector<QRect> covers;
    for (qsizetype i = project.zones.size() - 1; i >= 0; --i) {
        const Zone &zone = project.zones.at(i);
        if (!covers.empty()) {
            // All the points' bounds, wider than the drawn outline's when it is thinned: cheap, and never too small.
            QRectF bounds = zone.rect.normalized();
            if (zone.shape == ZoneShape::Polygon && zone.points.size() > 2) {
                double left = 0, top = 0, right = 1, bottom = 1; // the rectangle itself, in the points' fractions
                for (const QPointF &p : zone.points) {
                    left = std::min(left, p.x());
                    right = std::max(right, p.x());
                    top = std::min(top, p.y());
                    bottom = std::max(bottom, p.y());
                }
                const QRectF &r = zone.rect;
                bounds = QRectF(QPointF(r.x() + left * r.width(), r.y() + top * r.height()),
                                QPointF(r.x() + right * r.width(), r.y() + bottom * r.height()))
                             .normalized();
            }
            const QRect reach = scale.mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1) & frame;
            if (!reach.isEmpty() &&
                std::any_of(covers.cbegin(), covers.cend(), [&](const QRect &c) { return c.contains(reach); })) {
                hidden[size_t(i)] = 1;
                continue;
            }
        }
        const QRectF inFrame = scale.mapRect(zone.rect);
        QTransform unused;
        if (zone.shape != ZoneShape::Rectangle || zone.radius > 0 || !(zone.rect.width() > 0) ||
            !(zone.rect.height() > 0) || !isPixelAligned(inFrame) || !pictureToFrame(project, zone, frameSize, &unused))
            continue;
        const QRect laid = inFrame.toRect() & frame;
        if (laid.isEmpty() || covers.size() >= kMostCovers)
            continue;
        covers.erase(std::remove_if(covers.begin(), covers.end(), [&](const QRect &c) { return laid.contains(c); }),
                     covers.end());
        covers.push_back(laid);
    }
    return hidden;
}

// Whether any of zone (grown by a pixel for antialiasing) lands on the painter's device.
bool reaches(const QPainter &painter, const QTransform &toDevice, const Zone &zone)
{
    const QRectF device(0, 0, painter.device()->width(), painter.device()->height());
    return toDevice.mapRect(zoneBounds(zone)).adjusted(-1, -1, 1, 1).intersects(device);
}

void prepareZonePainter(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

} // namespace

namespace {

// drawZones, its zones drawn as on black when overBlack is set; only the zone numbered only when that is 0 or more.
void zonesOnto(QPainter &painter, const Project &project, const QImage &picture, double t, bool borders,
               Mapping mapping, bool overBlack, qsizetype only = -1)
{
    prepareZonePainter(painter);
    const QTransform base = painter.worldTransform();
    const QTransform toDevice = outputToFrame(project, picture.size()) * base;
    const std::vector<char> hidden =
        only >= 0 ? std::vector<char>()
                  : hiddenZones(project, picture.size(), !picture.hasAlphaChannel() && painter.opacity() >= 1);
    for (qsizetype i = 0; i < project.zones.size(); ++i) {
        const Zone &zone = project.zones.at(i);
        // Nothing of a zone is drawn beyond its rectangle: one that misses the device (another band's) is skipped.
        if ((only >= 0 && i != only) || (only < 0 && hidden[size_t(i)]) || !reaches(painter, toDevice, zone))
            continue;
        const QPainterPath path = zonePath(zone);
        drawZoneContent(painter, project, zone, path, picture, base, mapping, QRectF(picture.rect()), 1, overBlack);
        if (borders) {
            painter.setWorldTransform(toDevice);
            borders::draw(painter, path, zone.border, t);
            painter.setWorldTransform(base);
        }
    }
}

} // namespace

void drawZones(QPainter &painter, const Project &project, const QImage &picture, double t, bool borders,
               Mapping mapping)
{
    zonesOnto(painter, project, picture, t, borders, mapping, false);
}

void drawZonesAnew(QPainter &painter, const Project &project, const QImage &picture, double t)
{
    zonesOnto(painter, project, picture, t, true, Mapping::Fast, true);
}

void drawZone(QPainter &painter, const Project &project, qsizetype index, const QImage &picture, double t)
{
    if (index >= 0)
        zonesOnto(painter, project, picture, t, true, Mapping::Fast, false, index);
}

void drawZonesPlaced(QPainter &painter, const Project &project, const QImage &picture, const QRectF &placed,
                     double opacity, Mapping mapping)
{
    prepareZonePainter(painter);
    const QTransform base = painter.worldTransform();
    const QTransform toDevice = outputToFrame(project, picture.size()) * base;
    for (const Zone &zone : project.zones) {
        if (reaches(painter, toDevice, zone))
            drawZoneContent(painter, project, zone, zonePath(zone), picture, base, mapping, placed, opacity);
    }
}

bool zonePlacement(const Project &project, const Zone &zone, const QSize &pictureSize, QTransform *toFrame,
                   QRect *reach)
{
    if (!(zone.rect.width() > 0 && zone.rect.height() > 0) || pictureSize.isEmpty() ||
        !pictureToFrame(project, zone, pictureSize, toFrame))
        return false;
    *reach = outputToFrame(project, pictureSize).mapRect(zoneBounds(zone)).toAlignedRect().adjusted(-1, -1, 1, 1) &
             QRect(QPoint(0, 0), pictureSize);
    return !reach->isEmpty();
}

void drawZoneBorders(QPainter &painter, const Project &project, const QSize &frameSize, double t)
{
    prepareZonePainter(painter);
    const QTransform base = painter.worldTransform();
    painter.setWorldTransform(outputToFrame(project, frameSize) * base);
    const QTransform toDevice = painter.worldTransform();
    for (const Zone &zone : project.zones) {
        if (zone.border.style != QLatin1String("none") && reaches(painter, toDevice, zone))
            borders::draw(painter, zonePath(zone), zone.border, t);
    }
    painter.setWorldTransform(base);
}

bool planZoneRows(const Project &project, const QSize &size, ZoneRows *plan)
{
    plan->parts.clear();
    plan->parts.reserve(size_t(project.zones.size()));
    for (const Zone &zone : project.zones) {
        if (!(zone.rect.width() > 0 && zone.rect.height() > 0))
            continue;
        ScalerPlacement placement;
        const QRectF whole(QRect(QPoint(0, 0), size));
        const Scaler scaler = scalerPlacement(project, zone, zonePath(zone), size, whole, &placement);
        if (scaler == Scaler::Unable)
            return false;
        if (scaler == Scaler::Nothing)
            continue;
        ZoneRows::Part part;
        part.clip = placement.clip;
        part.target = placement.target;
        part.cover = placement.cover;
        part.reach = blackReach(project, zone, size, placement);
        const QRect rows = part.clip & QRect(QPoint(0, 0), size);
        part.top = rows.top();
        for (int y = rows.top(); y <= rows.bottom(); ++y) {
            int first = 0;
            int last = 0;
            zonescale::rowsRead(size, part.target, y, &first, &last);
            part.first.push_back(first);
            part.last.push_back(last);
        }
        plan->parts.push_back(std::move(part));
    }
    return true;
}

void drawZoneRows(QImage &frame, const ZoneRows::Part &part, const QImage &picture, int from, int to)
{
    if (from >= to)
        return;
    const QRect clip = part.clip & QRect(part.clip.left(), from, part.clip.width(), to - from);
    zonescale::drawThrough(frame, QPoint(0, 0), clip, picture, part.target, part.cover ? &*part.cover : nullptr, 1,
                           true);
}

void clearZoneRows(QImage &frame, const ZoneRows::Part &part, int from, int to)
{
    if (part.cover && from < to)
        zonescale::clearAround(frame, QPoint(0, 0),
                               part.reach & QRect(part.reach.left(), from, part.reach.width(), to - from), *part.cover);
}

bool zonesApart(const Project &project)
{
    // Sorted by left edge, each zone is only compared with those that start before it ends.
    QList<QRectF> rects;
    rects.reserve(project.zones.size());
    for (const Zone &zone : project.zones)
        rects.append(zoneBounds(zone).adjusted(-1, -1, 1, 1)); // antialiased edges reach into the next pixel
    std::sort(rects.begin(), rects.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    for (int i = 0; i < rects.size(); ++i) {
        for (int j = i + 1; j < rects.size() && rects.at(j).left() < rects.at(i).right(); ++j) {
            if (rects.at(i).intersects(rects.at(j)))
                return false;
        }
    }
    return true;
}

QImage mapToZones(const Project &project, const QImage &picture, double t)
{
    if (project.zones.isEmpty() || picture.isNull())
        return picture;
    QImage frame(picture.size(), QImage::Format_RGB32);
    if (frame.isNull())
        return picture;
    frame.fill(Qt::black);
    QPainter painter(&frame);
    drawZones(painter, project, picture, t);
    return frame;
}

QRectF fitRect(const QSizeF &size, const QRectF &rect)
{
    const QSizeF s = size.scaled(rect.size(), Qt::KeepAspectRatio);
    return QRectF(rect.x() + (rect.width() - s.width()) / 2, rect.y() + (rect.height() - s.height()) / 2, s.width(),
                  s.height());
}
