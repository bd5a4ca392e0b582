#pragma once

// A small rasteriser for the few primitives the effects draw (thick antialiased lines and polylines with round or
// square ends, circle outlines, soft discs, convex polygons with a linear gradient, scaled pictures), writing
// straight into a 32-bit image. It stands in for QPainter's general path where that path is slow: coverage comes
// from each pixel centre's distance to the shape, with a one-pixel ramp, so every pixel is a function of the shape
// alone and the same whatever part of the picture (clip, band) is being drawn. Pictures stay within a small stated
// tolerance of QPainter's drawing, which remains the reference (tests/effects compare the two).

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <climits>
#include <vector>

namespace effects::raster {

enum class Blend { SourceOver, Plus };
enum class Cap { Round, Square };

// Where a fast drawing lands: a 32-bit image (RGB32 or premultiplied ARGB32), the device pixels it may touch, and
// the mapping from the effect's coordinates (origin at the effect rectangle's top-left corner) to device pixels.
struct Canvas
{
    uchar *bits = nullptr;
    qsizetype bytesPerLine = 0;
    bool opaqueTarget = true; // RGB32: alpha stays 255
    QRect clip;               // canvas pixels that may change
    double sx = 1, sy = 1;    // canvas pixels = (local * s) + origin
    double ox = 0, oy = 0;
    double opacity = 1;
    Blend blend = Blend::SourceOver;
    bool smooth = true; // bilinear filtering of scaled pictures, else the nearest pixel

    // Canvas pixel (x, y) is the image's pixel (x + shiftX, y + shiftY): the canvas's own pixels start at the whole
    // pixel where the effect's origin lies, so drawing the same effect on a band of the frame, moved by whole pixels,
    // computes every pixel with the same numbers as drawing it on the whole frame.
    int shiftX = 0, shiftY = 0;

    // A picture (RGB32) to lay under the clip before drawScaled lands there, row by row just ahead of it: a bottom
    // layer whose copy is put off so that each row of the target is written once while it is in the cache. Its pixel
    // (x + beneathX, y + beneathY) lies under canvas pixel (x, y), and it covers the whole clip.
    const QImage *beneath = nullptr;
    int beneathX = 0, beneathY = 0;

    QPointF map(const QPointF &p) const { return QPointF(p.x() * sx + ox, p.y() * sy + oy); }
    // A length along both axes (pen widths, radii) in device pixels.
    double scale() const;
    quint32 *line(int y) const
    {
        return reinterpret_cast<quint32 *>(bits + qsizetype(y + shiftY) * bytesPerLine) + shiftX;
    }
};

// A canvas for drawing an effect into rect on painter, when the painter's device, transform, clip and state allow
// the fast path: an image of RGB32 or premultiplied ARGB32 format not shared with another image, a transform that
// only scales (by positive factors) and translates, no clip or a rectangular one, source-over composition. False
// otherwise, and the caller draws through QPainter. An empty visible part gives a canvas that draws nothing.
bool canvasFor(QPainter &painter, const QRectF &rect, Canvas *canvas);

// A canvas on a whole image of one of the two formats, the effect rectangle mapped by (sx, sy) onto its origin.
Canvas canvasOn(QImage &image, double sx, double sy);

// ---- Primitives; geometry in the effect's coordinates, widths in the same units, colours with alpha.

// Fills the whole effect area visible on the canvas.
void fill(const Canvas &c, const QColor &color);
// A polyline stroked width wide: round caps and joins, or square caps (for single segments).
void stroke(const Canvas &c, const QPointF *points, int count, bool closed, double width, const QColor &color,
            Cap cap = Cap::Round);
// The effects' glow: a halo 3.2 × width wide at alpha 0.22, then the line itself, each with round caps and joins.
void glowStroke(const Canvas &c, const QPointF *points, int count, bool closed, const QColor &color, double width);
// A circle's outline, stroked width wide, and its glow.
void ring(const Canvas &c, const QPointF &centre, double radius, double width, const QColor &color);
void glowRing(const Canvas &c, const QPointF &centre, double radius, const QColor &color, double width);
// A disc of radius filled with a radial gradient from its centre: stops (position in [0, 1], alpha) of color.
struct Stop
{
    double at;
    double alpha;
};
void softDisc(const Canvas &c, const QPointF &centre, double radius, const QColor &color, const Stop *stops, int count);
// A convex polygon (odd-even, antialiased) filled with a linear gradient of color from alpha0 at `from` to alpha1 at
// `to`, padded beyond both.
void convexGradient(const Canvas &c, const QPointF *points, int count, const QColor &color, const QPointF &from,
                    double alpha0, const QPointF &to, double alpha1);
// A gradient along the line from `from` to `to` (stops at positions in [0, 1], colours interpolated premultiplied,
// padded beyond both ends) over the whole effect area visible on the canvas.
void linearFill(const Canvas &c, const QPointF &from, const QPointF &to, const double *at, const QColor *colors,
                int count);
// An axis-aligned rectangle, antialiased by the share of each pixel it covers, filled with a vertical gradient
// from colorTop at y = gradientTop to colorBottom at y = gradientBottom (padded).
void rectFill(const Canvas &c, const QRectF &rect, const QColor &colorTop, double gradientTop,
              const QColor &colorBottom, double gradientBottom);
// picture (RGB32 or premultiplied ARGB32) scaled over target, filtered as the canvas says and clamped at its edges,
// through the render path's one scaler (render/scaler.h).
// With a picture beneath, every row of the clip gets it first, landed on or not.
void drawScaled(const Canvas &c, const QImage &picture, const QRectF &target);
// The canvas's picture beneath laid on rows [y0, y1) of its clip (all of them by default); nothing without one.
void layBeneath(const Canvas &c, int y0 = INT_MIN, int y1 = INT_MAX);

} // namespace effects::raster
