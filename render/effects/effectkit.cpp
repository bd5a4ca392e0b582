/*
 * Bounds what an effect needs to draw: its rectangle cut by the painter's clip and, when the
 * device transform can be inverted, by the device area mapped back.
 */
#include "render/effects/effectkit.h"

#include <QPaintDevice>

namespace effects::kit {

QRectF visibleArea(const QPainter &p, const Args &a)
{
    QRectF area(0, 0, a.w, a.h);
    if (p.hasClipping())
        area &= p.clipBoundingRect();
    bool invertible = false;
    const QTransform toLocal = p.deviceTransform().inverted(&invertible);
    const QPaintDevice *device = p.device();
    if (invertible && device)
        area &= toLocal.mapRect(QRectF(0, 0, device->width(), device->height()));
    return area;
}

} // namespace effects::kit
