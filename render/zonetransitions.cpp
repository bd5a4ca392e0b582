#include "render/zonetransitions.h"

#include "render/compositor.h"
#include "render/drawmath.h"
#include "render/transitions.h"
#include "render/zonescale.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zonetransitions {

namespace {

// The painter's image when pixels may be written to it directly, with the move from frame pixels to its pixels.
struct Direct
{
    QImage *image = nullptr;
    QPoint shift;
};

Direct directOf(QPainter &painter)
{
    QImage *image = zonescale::directTarget(painter);
    const QTransform m = painter.worldTransform();
    auto whole = [](double v) { return v == std::floor(v) && std::abs(v) < 1e8; };
    if (!image || painter.viewTransformEnabled() || m.type() > QTransform::TxTranslate || !whole(m.dx()) ||
        !whole(m.dy()))
        return {};
    return {image, QPoint(int(m.dx()), int(m.dy()))};
}

// Frame pixels rect of source copied onto the direct image.
void copyRect(const Direct &d, const QImage &source, const QRect &rect)
{
    const QRect device = (rect & source.rect()).translated(d.shift) & d.image->rect();
    if (device.isEmpty())
        return;
    const size_t bytes = size_t(device.width()) * 4;
    for (int y = device.top(); y <= device.bottom(); ++y) {
        const uchar *from = source.constScanLine(y - d.shift.y()) + size_t(device.left() - d.shift.x()) * 4;
        std::memcpy(d.image->scanLine(y) + size_t(device.left()) * 4, from, bytes);
    }
}

// Pixel x of row y (frame pixels) of the direct image moved towards source's by coverage in (0, 1).
void mixPixel(const Direct &d, const QImage &source, int x, int y, double coverage)
{
    const QPoint at(x + d.shift.x(), y + d.shift.y());
    if (!source.rect().contains(x, y) || !d.image->rect().contains(at))
        return;
    QRgb &to = reinterpret_cast<QRgb *>(d.image->scanLine(at.y()))[at.x()];
    const QRgb from = reinterpret_cast<const QRgb *>(source.constScanLine(y))[x];
    const int c = int(coverage * 256 + 0.5);
    auto mix = [c](int a, int b) { return a + (((b - a) * c) >> 8); };
    to = qRgba(mix(qRed(to), qRed(from)), mix(qGreen(to), qGreen(from)), mix(qBlue(to), qBlue(from)),
               mix(qAlpha(to), qAlpha(from)));
}

// The pixels of source within reach whose centres lie in ellipse (frame pixels) copied onto the direct image; the
// pixels its left and right edges cross are mixed by how much of them it covers.
void copyEllipse(const Direct &d, const QImage &source, const QRectF &ellipse, const QRect &reach)
{
    const double cx = ellipse.center().x();
    const double cy = ellipse.center().y();
    const double rx = ellipse.width() / 2;
    const double ry = ellipse.height() / 2;
    if (!(rx > 0 && ry > 0))
        return;
    const QRect rows = reach & d.image->rect().translated(-d.shift);
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        const double dy = (y + 0.5 - cy) / ry;
        if (!(std::abs(dy) < 1))
            continue;
        const double half = rx * std::sqrt(1 - dy * dy);
        const double left = std::max(cx - half, double(reach.left()));
        const double right = std::min(cx + half, double(reach.right() + 1));
        if (!(left < right))
            continue;
        const int first = int(std::ceil(left));
        const int last = int(std::floor(right)); // pixels first .. last - 1 are wholly inside
        if (first > last) {
            mixPixel(d, source, last, y, right - left);
            continue;
        }
        if (first > left)
            mixPixel(d, source, first - 1, y, first - left);
        if (last > first)
            copyRect(d, source, QRect(first, y, last - first, 1));
        if (right > last)
            mixPixel(d, source, last, y, right - last);
    }
}

// The incoming zone contents shown through what open has opened of the picture, as each zone shows it.
void reveal(QPainter &painter, const Project &project, const Sides &sides, const transitions::Opening &open)
{
    painter.drawImage(QPointF(0, 0), sides.outgoingZones);
    const QImage &incoming = sides.incomingZones;
    const Direct d = directOf(painter);
    QPainterPath clip; // wherever pixels cannot be written directly
    clip.setFillRule(Qt::WindingFill);
    for (const Zone &zone : project.zones) {
        QTransform toFrame;
        QRect reach;
        if (!zonePlacement(project, zone, incoming.size(), &toFrame, &reach))
            continue;
        if (d.image && !reach.translated(d.shift).intersects(d.image->rect()))
            continue;
        for (const QRectF &r : open.rects) {
            const QRect pixels = drawmath::pixelsOf(toFrame.mapRect(r)) & reach;
            if (d.image)
                copyRect(d, incoming, pixels);
            else if (!pixels.isEmpty())
                clip.addRect(pixels);
        }
        if (!open.ellipse.isEmpty()) {
            const QRectF ellipse = toFrame.mapRect(open.ellipse);
            if (d.image) {
                copyEllipse(d, incoming, ellipse, reach);
            } else {
                QPainterPath e;
                e.addEllipse(ellipse);
                QPainterPath r;
                r.addRect(reach);
                clip.addPath(e.intersected(r));
            }
        }
    }
    if (!d.image && !clip.isEmpty()) {
        painter.save();
        painter.setClipPath(clip, Qt::IntersectClip);
        painter.drawImage(QPointF(0, 0), incoming);
        painter.restore();
    }
}

} // namespace

bool needsWhite(const QString &kind)
{
    return kind == QLatin1String("flash");
}

void draw(QPainter &painter, const Project &project, const QString &kind, double progress, const Sides &sides)
{
    const double e = transitionEase(progress);
    const transitions::TransitionInfo *info = transitions::find(kind);
    const QSizeF size(sides.incoming.size());
    painter.save();
    if (e >= 1 || !info) {
        blendTransition(painter, sides.outgoingZones, sides.incomingZones, kind, progress);
    } else if (info->opening) {
        reveal(painter, project, sides, info->opening(size, e));
    } else if (needsWhite(kind)) {
        // The white the pictures dip into is white only inside the zones.
        painter.drawImage(QPointF(0, 0), sides.whiteZones);
        painter.setOpacity(std::abs(1 - 2 * e));
        painter.drawImage(QPointF(0, 0), e < 0.5 ? sides.outgoingZones : sides.incomingZones);
    } else if (kind == QLatin1String("zoom")) {
        painter.drawImage(QPointF(0, 0), sides.outgoingZones);
        drawZonesPlaced(painter, project, sides.incoming, transitions::zoomed(size, e), e);
    } else if (kind == QLatin1String("push")) {
        painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
        drawZonesPlaced(painter, project, sides.outgoing, transitions::pushed(size, e, false), 1);
        drawZonesPlaced(painter, project, sides.incoming, transitions::pushed(size, e, true), 1);
    } else {
        // Cut, the crossfade and the dip through black mix pixel by pixel, as they would the pictures.
        blendTransition(painter, sides.outgoingZones, sides.incomingZones, kind, progress);
    }
    painter.restore();
}

} // namespace zonetransitions
