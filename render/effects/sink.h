#pragma once

// Where a generated effect's drawing goes. Each effect is written once against Sink and names the primitives it
// draws; a back end turns them into pixels: QPainter's (drawThroughPainter), the reference, or the effects'
// rasteriser's (drawThroughRaster, render/effects/raster.h), the fast path, which stays within the tolerance
// tests/effects states of the reference.
//
// Geometry is in the effect's coordinates, the area being (0, 0, w, h); widths in the same units, colours with
// alpha. A call costs one virtual dispatch per primitive, never per pixel.

#include "render/effects/raster.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>

namespace effects {

namespace kit {
struct Args;
}

class Sink
{
public:
    enum class Cap { Round, Square };

    virtual ~Sink() = default;

    // What is drawn from now on is added to what lies below (QPainter's Plus mode) instead of laid over it.
    virtual void addLight() = 0;
    // The whole area in one colour.
    virtual void fill(const QColor &color) = 0;
    // The whole area with a gradient along the line from `from` to `to`: stops at positions in [0, 1], padded.
    virtual void linearFill(const QPointF &from, const QPointF &to, const double *at, const QColor *colors,
                            int count) = 0;
    // An axis-aligned rectangle in one colour.
    virtual void fillRect(const QRectF &rect, const QColor &color) = 0;
    // An axis-aligned rectangle with a vertical gradient from colorTop at y = top to colorBottom at y = bottom.
    virtual void gradientRect(const QRectF &rect, const QColor &colorTop, double top, const QColor &colorBottom,
                              double bottom) = 0;
    // A rectangle of the turned frame (origin at `at`, turned by degrees clockwise) in one colour.
    virtual void turnedRect(const QPointF &at, double degrees, const QRectF &rect, const QColor &color) = 0;
    // The segment from a to b stroked width wide with a bevel join and the given ends.
    virtual void line(const QPointF &a, const QPointF &b, double width, const QColor &color, Cap cap) = 0;
    // The effects' glow (a halo 3.2 × width wide at alpha 0.22, then the line itself) along a polyline. A closed
    // outline is given as Qt's closed polygons are, its first point again at the end.
    enum class Outline { Open, Closed };
    virtual void glowLine(const QPointF *points, int count, Outline outline, const QColor &color, double width) = 0;
    // The glow along a circle's outline.
    virtual void glowRing(const QPointF &centre, double radius, const QColor &color, double width) = 0;
    // A disc filled with a radial gradient of color from its centre: stops (position in [0, 1], alpha).
    virtual void softDisc(const QPointF &centre, double radius, const QColor &color, const raster::Stop *stops,
                          int count) = 0;
    // A convex polygon filled with a linear gradient of color from alpha0 at `from` to alpha1 at `to`, padded.
    virtual void convexGradient(const QPointF *points, int count, const QColor &color, const QPointF &from,
                                double alpha0, const QPointF &to, double alpha1) = 0;
    // A picture scaled over target, filtered as the drawing asks (smooth on the compositor's painters).
    virtual void picture(const QImage &image, const QRectF &target) = 0;

    // The painter behind the reference drawing, for the few effects whose pictures have no other drawing; null
    // elsewhere.
    virtual QPainter *painter() { return nullptr; }
};

using DrawFn = void (*)(Sink &, const kit::Args &);

// draw through QPainter (the reference), on a painter the caller has clipped, translated to the area's corner and
// set to antialias.
void drawThroughPainter(QPainter &painter, DrawFn draw, const kit::Args &args);
// draw through the effects' rasteriser (the fast path) on canvas.
void drawThroughRaster(const raster::Canvas &canvas, DrawFn draw, const kit::Args &args);

} // namespace effects
