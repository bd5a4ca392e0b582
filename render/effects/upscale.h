#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

namespace effects {

// Draws the whole of image into rect as QPainter::drawImage would with the painter's current state (filtering,
// composition mode, opacity, clip).
void drawScaledUp(QPainter &painter, const QRectF &rect, const QImage &image);

} // namespace effects
