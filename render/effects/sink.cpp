/*
 * Turns an effect's primitives into pixels in one of two ways: as QPainter calls, or as rasteriser
 * calls on a canvas. Two entry points at the end each build the matching sink on the stack and run
 * the effect's draw function against it, so the effect code doesn't know which one it has. Order
 * matters for addLight, which changes only the primitives drawn after it. The painter back end
 * works directly on the caller's painter, so the pen, brush and composition mode it sets remain
 * there after the drawing. The raster back end alters nothing but its own copy of the canvas
 * settings.
 */
#include "render/effects/sink.h"

#include "render/drawmath.h"
#include "render/effects.h"
#include "render/effects/effectkit.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QTransform>

namespace effects {

namespace {

using drawmath::withAlpha;

// Each primitive is the QPainter drawing the effects have always made of it.
class PainterSink final : public Sink
{
public:
    PainterSink(QPainter &painter, double w, double h) : p(painter), area(0, 0, w, h) {}

    void addLight() override { p.setCompositionMode(QPainter::CompositionMode_Plus); }

    void fill(const QColor &color) override { p.fillRect(area, color); }

    void linearFill(const QPointF &from, const QPointF &to, const double *at, const QColor *colors, int count) override
    {
        // at and colors run in parallel, so both need count entries. The gradient goes straight to
        // fillRect, which leaves the painter's current pen and brush alone.
        QLinearGradient gradient(from, to);
        for (int i = 0; i < count; ++i)
            gradient.setColorAt(at[i], colors[i]);
        p.fillRect(area, gradient);
    }

    void fillRect(const QRectF &rect, const QColor &color) override { p.fillRect(rect, color); }

    void gradientRect(const QRectF &rect, const QColor &colorTop, double top, const QColor &colorBottom,
                      double bottom) override
    {
        // The gradient runs upwards, so position 0 is the bottom edge and the colours are set in
        // that order. With top = 10 and bottom = 50, a pixel at y = 20 lies at position 0.75,
        // three quarters of the way to colorTop.
        QLinearGradient gradient(QPointF(0, bottom), QPointF(0, top));
        gradient.setColorAt(0, colorBottom);
        gradient.setColorAt(1, colorTop);
        p.fillRect(rect, QBrush(gradient));
    }

    void turnedRect(const QPointF &at, double degrees, const QRectF &rect, const QColor &color) override
    {
        // Set ahead of save(), so the absent pen outlives restore(), while the brush and the
        // transform go back to what they were.
        p.setPen(Qt::NoPen);
        p.save();
        // Qt applies the later call to the points first: the rectangle turns about its own origin,
        // then moves to `at`. Swapping the two calls would swing `at` itself around the area's
        // corner.
        p.translate(at.x(), at.y());
        p.rotate(degrees);
        p.setBrush(color);
        p.drawRect(rect);
        p.restore();
    }

    void line(const QPointF &a, const QPointF &b, double width, const QColor &color, Cap cap) override
    {
        p.setPen(QPen(color, width, Qt::SolidLine, cap == Cap::Round ? Qt::RoundCap : Qt::SquareCap, Qt::BevelJoin));
        p.drawLine(a, b);
    }

    void glowLine(const QPointF *points, int count, Outline outline, const QColor &color, double width) override
    {
        // An open outline reads points[0] unconditionally, so an empty one has to leave here.
        if (count <= 0)
            return;
        QPainterPath path;
        if (outline == Outline::Closed) {
            // The points already end on the first one, so closing the subpath adds no visible
            // edge.
            path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
            path.closeSubpath();
        } else {
            path.moveTo(points[0]);
            for (int i = 1; i < count; ++i)
                path.lineTo(points[i]);
        }
        ::glowStroke(p, path, color, width);
    }

    void glowRing(const QPointF &centre, double radius, const QColor &color, double width) override
    {
        QPainterPath path;
        path.addEllipse(centre, radius, radius);
        ::glowStroke(p, path, color, width);
    }

    void softDisc(const QPointF &centre, double radius, const QColor &color, const raster::Stop *stops,
                  int count) override
    {
        QRadialGradient gradient(centre, radius);
        for (int i = 0; i < count; ++i)
            gradient.setColorAt(stops[i].at, withAlpha(color, stops[i].alpha));
        // Without this, a pen left by an earlier line() would draw an outline around the disc.
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(centre, radius, radius);
    }

    void convexGradient(const QPointF *points, int count, const QColor &color, const QPointF &from, double alpha0,
                        const QPointF &to, double alpha1) override
    {
        // QLinearGradient pads by default, which holds alpha0 before `from` and alpha1 beyond
        // `to`.
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, withAlpha(color, alpha0));
        gradient.setColorAt(1, withAlpha(color, alpha1));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawPolygon(points, count, Qt::OddEvenFill);
    }

    void picture(const QImage &image, const QRectF &target) override
    {
        // The source rectangle is the whole image, so it stretches to target on each axis
        // separately, and the proportions hold only if target has the same ones.
        if (!image.isNull())
            p.drawImage(target, image, QRectF(image.rect()));
    }

    // This is the same painter the primitives use, so a transform, clip or mode an effect sets on
    // it also applies to the primitives that follow.
    QPainter *painter() override { return &p; }

private:
    // Held by reference: the painter must outlive the sink.
    QPainter &p;
    QRectF area;
};

// The rasteriser's primitives on a copy of the canvas, so that addLight stays with this drawing.
class RasterSink final : public Sink
{
public:
    // The copy still points at the same image bits, so pixels land in the caller's image although
    // the settings are private.
    explicit RasterSink(const raster::Canvas &canvas) : c(canvas) {}

    void addLight() override { c.blend = raster::Blend::Plus; }

    void fill(const QColor &color) override { raster::fill(c, color); }

    void linearFill(const QPointF &from, const QPointF &to, const double *at, const QColor *colors, int count) override
    {
        raster::linearFill(c, from, to, at, colors, count);
    }

    // One colour at both ends of the gradient is that colour in every row.
    void fillRect(const QRectF &rect, const QColor &color) override { raster::rectFill(c, rect, color, 0, color, 0); }

    void gradientRect(const QRectF &rect, const QColor &colorTop, double top, const QColor &colorBottom,
                      double bottom) override
    {
        raster::rectFill(c, rect, colorTop, top, colorBottom, bottom);
    }

    void turnedRect(const QPointF &at, double degrees, const QRectF &rect, const QColor &color) override
    {
        // Turns the corners in the effect's coordinates, leaving the mapping to device pixels to
        // the canvas. With `at` = (100, 50) and 90 degrees, the corner (10, 0) becomes (0, 10) and
        // lands on (100, 60).
        QTransform turn;
        turn.translate(at.x(), at.y());
        turn.rotate(degrees);
        // Listed in order around the outline; taking them row by row would make the polygon cross
        // itself.
        const QPointF corners[] = {turn.map(rect.topLeft()), turn.map(rect.topRight()), turn.map(rect.bottomRight()),
                                   turn.map(rect.bottomLeft())};
        // Both ends have the same colour and alpha, so this asks for a flat fill and the
        // gradient's direction carries no meaning.
        raster::convexGradient(c, corners, 4, color, corners[0], 1, corners[0], 1);
    }

    void line(const QPointF &a, const QPointF &b, double width, const QColor &color, Cap cap) override
    {
        const QPointF points[2] = {a, b};
        raster::stroke(c, points, 2, false, width, color, cap == Cap::Round ? raster::Cap::Round : raster::Cap::Square);
    }

    void glowLine(const QPointF *points, int count, Outline outline, const QColor &color, double width) override
    {
        // The rasteriser closes an outline itself: the repeated first point is left to it.
        const bool closed = outline == Outline::Closed;
        // A triangle arrives as four points, A B C A, and goes on as three; an open line keeps its
        // full count.
        raster::glowStroke(c, points, closed ? count - 1 : count, closed, color, width);
    }

    void glowRing(const QPointF &centre, double radius, const QColor &color, double width) override
    {
        raster::glowRing(c, centre, radius, color, width);
    }

    void softDisc(const QPointF &centre, double radius, const QColor &color, const raster::Stop *stops,
                  int count) override
    {
        raster::softDisc(c, centre, radius, color, stops, count);
    }

    void convexGradient(const QPointF *points, int count, const QColor &color, const QPointF &from, double alpha0,
                        const QPointF &to, double alpha1) override
    {
        raster::convexGradient(c, points, count, color, from, alpha0, to, alpha1);
    }

    // Filtering follows the canvas's smooth flag here, whereas the painter back end follows the
    // painter's own render hints.
    void picture(const QImage &image, const QRectF &target) override { raster::drawScaled(c, image, target); }

private:
    raster::Canvas c;
};

} // namespace

// args.w and args.h set the area that fill and linearFill cover. A caller that needs its painter
// state afterwards has to save and restore it around this call.
void drawThroughPainter(QPainter &painter, DrawFn draw, const kit::Args &args)
{
    PainterSink sink(painter, args.w, args.h);
    draw(sink, args);
}

// The image behind the canvas must stay alive and in place during the call, as the sink writes
// through the canvas's raw pointer.
void drawThroughRaster(const raster::Canvas &canvas, DrawFn draw, const kit::Args &args)
{
    RasterSink sink(canvas);
    draw(sink, args);
}

} // namespace effects
