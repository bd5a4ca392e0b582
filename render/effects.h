#pragma once

#include "render/colorhash.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPair>
#include <QRectF>
#include <QString>

namespace effects {

namespace kit {
struct Args;
}
class Sink;

// One generated effect: its identifier (stored in a layer's "effect"), its Vietnamese label (translated where shown),
// its default colours as "#rrggbb", how it lays its light on what is under it, and its drawing.
struct EffectInfo
{
    const char *id;
    const char *label;
    const char *color;
    const char *color2;
    bool additive;          // light added to the picture under it (drawn with the Plus mode when offscreen)
    bool opaque;            // covers every pixel of its rectangle
    bool offscreenWhenWide; // heavy to draw: wide regions are drawn 880 pixels across and scaled up
    // The drawing, once for both back ends of the sink (render/effects/sink.h).
    void (*draw)(Sink &, const kit::Args &);
    // Drawn through the effects' own rasteriser where the painter allows it (within the tolerance tests/effects
    // states); false where QPainter's drawing is fast enough, or is the only one the picture has.
    bool fast;
};

// Fast: the effects' own rasteriser wherever the painter allows it (an RGB32 or premultiplied ARGB32 image, a
// scaling transform, no clip or a rectangular one), QPainter otherwise. Reference: always QPainter's general drawing,
// the picture the fast one is compared with.
enum class Drawing { Fast, Reference };

// The nineteen effects in menu order; the same list on every call.
const QList<EffectInfo> &table();
// The entry whose id equals id exactly, or null.
const EffectInfo *find(const QString &id);
// (identifier, Vietnamese source label) pairs in menu order.
QList<QPair<QString, QString>> choices();

// Draws effect id clipped to rect (painter coordinates) at time t (seconds already multiplied by the layer's speed).
// Regions wider than 880 device pixels of the heavy effects are drawn at 880 pixels across and scaled up.
// Leaves the painter as it found it; an unknown id, an empty rect or a null painter draw nothing.
// Safe to call from several threads at once, each with its own painter and device.
void draw(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color, const QColor &color2,
          int density, Drawing drawing = Drawing::Fast);

// draw over picture beneath, when the effect is drawn small and scaled up over the whole device: beneath (RGB32,
// its top-left at device pixel at, covering the device) is laid row by row just ahead of the effect, the same pixels
// as drawing it first at full opacity. False, with nothing drawn, when the effect would take another path.
bool drawOver(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color,
              const QColor &color2, int density, const QImage &beneath, QPoint at);

} // namespace effects

// Smooth noise in [0, 1] on the integer lattice of hash01, interpolated with smoothstep weights.
double valueNoise(double x, double y);

// Strokes path (not filled) with round caps and joins: a faint halo 3.2 × width wide at alpha 0.22, then the line
// itself width wide in color.
void glowStroke(QPainter &painter, const QPainterPath &path, const QColor &color, double width);
