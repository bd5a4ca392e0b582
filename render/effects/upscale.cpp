/*
 * Stretches an image to fill a rectangle, without keeping its aspect ratio.
 */
#include "render/effects/upscale.h"

namespace effects {

void drawScaledUp(QPainter &painter, const QRectF &rect, const QImage &image)
{
    painter.drawImage(rect, image, QRectF(0, 0, image.width(), image.height()));
}

} // namespace effects
