#include "render/compositor.h"

#include "media/mediapool.h"
#include "model/zonegeometry.h"
#include "render/borders.h"
#include "render/caches.h"
#include "render/effects.h"
#include "render/textlayer.h"

#include <QDataStream>
#include <QIODevice>
#include <QPaintDevice>

#include <cmath>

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
    if (!caches::enabled() || source.isNull() || size.isEmpty())
        return QImage();
    QByteArray key;
    QDataStream(&key, QIODevice::WriteOnly) << source.cacheKey() << size << smooth;
    if (const QImage *kept = store.find(key))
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

// A still stretched into an integer-aligned rectangle is scaled once and then blitted 1:1, which is what the
// raster engine would have sampled anyway; fractional or rotated placements take the plain path.
bool drawPrescaled(QPainter &painter, const QImage &picture, const QRectF &rect)
{
    if (!caches::enabled())
        return false;
    QRectF d;
    if (!deviceRect(painter, rect, &d) || !isPixelAligned(d))
        return false;
    const QRect target(qRound(d.x()), qRound(d.y()), qRound(d.width()), qRound(d.height()));
    if (target.size() == picture.size() ||
        !QRect(0, 0, painter.device()->width(), painter.device()->height()).contains(target))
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

void drawScene(QPainter &painter, const Scene &scene, MediaPool *pool, double t, bool placeholders)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Layer &layer : scene.layers)
        drawLayer(painter, layer, pool, t, placeholders);
}

void drawLayer(QPainter &painter, const Layer &layer, MediaPool *pool, double t, bool placeholders)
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
        const QImage picture = pool ? pool->image(layer) : QImage();
        if (!picture.isNull()) {
            // Video frames change every frame; scaling them ahead would only add a copy.
            if (layer.type == LayerType::Video || !drawPrescaled(painter, picture, layer.rect))
                painter.drawImage(layer.rect, picture);
        } else if (placeholders) {
            drawPlaceholder(painter, layer.rect, kMissingColor, 32, layer.name);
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

QImage mapToZones(const Project &project, const QImage &picture, double t)
{
    if (project.zones.isEmpty() || picture.isNull())
        return picture;
    QImage frame(picture.size(), QImage::Format_RGB32);
    if (frame.isNull())
        return picture;
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double width = std::max(1, project.width);
    const double height = std::max(1, project.height);
    painter.scale(picture.width() / width, picture.height() / height);
    const QTransform toDevice = painter.worldTransform();

    for (const Zone &zone : project.zones) {
        const QPainterPath path = zonePath(zone);
        const QRectF &r = zone.rect;
        if (r.width() > 0 && r.height() > 0) {
            painter.save();
            // A plain rectangle on whole pixels clips exactly like its path, and lets the raster engine use its
            // rectangle fast paths.
            const QRectF device = toDevice.mapRect(r);
            if (zone.shape == ZoneShape::Rectangle && zone.radius <= 0 && isPixelAligned(device)) {
                painter.resetTransform();
                painter.setClipRect(device.toRect());
                painter.setWorldTransform(toDevice);
            } else {
                painter.setClipPath(path);
            }
            if (project.fill == FillMode::Span) {
                // The common picture covers the frame 1:1 in pixels.
                painter.resetTransform();
                painter.drawImage(QPoint(0, 0), picture);
            } else {
                const QSizeF source = r.size().scaled(QSizeF(picture.size()), Qt::KeepAspectRatio);
                const QRectF sourceRect((picture.width() - source.width()) / 2,
                                        (picture.height() - source.height()) / 2, source.width(), source.height());
                painter.drawImage(r, picture, sourceRect);
            }
            painter.restore();
        }
        borders::draw(painter, path, zone.border, t);
    }
    return frame;
}

QRectF fitRect(const QSizeF &size, const QRectF &rect)
{
    const QSizeF s = size.scaled(rect.size(), Qt::KeepAspectRatio);
    return QRectF(rect.x() + (rect.width() - s.width()) / 2, rect.y() + (rect.height() - s.height()) / 2, s.width(),
                  s.height());
}
