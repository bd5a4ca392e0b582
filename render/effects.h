#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace effects {

// Draws the generated effect id clipped to rect (painter coordinates) at time t (already multiplied by the
// layer's speed). Leaves the painter as it found it; an unknown id draws nothing.
void draw(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color,
          const QColor &color2, int density);

} // namespace effects
