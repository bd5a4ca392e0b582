#pragma once

#include "render/colorhash.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace effects {

// One generated effect: its identifier (stored in a layer's "effect"), its Vietnamese display name (translated
// where shown) and its default colours as "#rrggbb".
struct EffectInfo
{
    const char *id;
    const char *name;
    const char *color;
    const char *color2;
};

// The nineteen effects in menu order; the same list on every call.
const QList<EffectInfo> &catalogue();

// The entry whose id equals id exactly, or null.
const EffectInfo *find(const QString &id);

// Draws effect id clipped to rect (painter coordinates) at time t (seconds already multiplied by the layer's speed).
// Regions wider than 880 device pixels of the heavy effects are drawn at 880 pixels across and scaled up.
// Leaves the painter as it found it; an unknown id, an empty rect or a null painter draw nothing.
void draw(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color, const QColor &color2,
          int density);

// The same picture drawn at the painter's own resolution, never through an intermediate image.
void drawDirect(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color,
                const QColor &color2, int density);

} // namespace effects

// Smooth noise in [0, 1] on the integer lattice of hash01, interpolated with smoothstep weights.
double valueNoise(double x, double y);

// Strokes path (not filled) with round caps and joins: a faint halo 3.2 × width wide at alpha 0.22, then the line
// itself width wide in color.
void glowStroke(QPainter &painter, const QPainterPath &path, const QColor &color, double width);
