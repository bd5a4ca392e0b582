#include "render/effects/sink.h"

#include "render/drawmath.h"
#include "render/effects.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QTransform>

namespace effects {

// ---- PainterSink: each primitive is the QPainter drawing the effects have always made of it.

void PainterSink::addLight()
{
    p.setCompositionMode(QPainter::CompositionMode_Plus);
}

void PainterSink::fill(const QColor &color)
{
    p.fillRect(area, color);
}

void PainterSink::linearFill(const QPointF &from, const QPointF &to, const double *at, const QColor *colors, int count)
{
    QLinearGradient gradient(from, to);
    for (int i = 0; i < count; ++i)
        gradient.setColorAt(at[i], colors[i]);
    p.fillRect(area, gradient);
}

void PainterSink::fillRect(const QRectF &rect, const QColor &color)
{
    p.fillRect(rect, color);
}

void PainterSink::gradientRect(const QRectF &rect, const QColor &colorTop, double top, const QColor &colorBottom,
                               double bottom)
{
    QLinearGradient gradient(QPointF(0, bottom), QPointF(0, top));
    gradient.setColorAt(0, colorBottom);
    gradient.setColorAt(1, colorTop);
    p.fillRect(rect, QBrush(gradient));
}

void PainterSink::turnedRect(const QPointF &at, double degrees, const QRectF &rect, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.save();
    p.translate(at.x(), at.y());
    p.rotate(degrees);
    p.setBrush(color);
    p.drawRect(rect);
    p.restore();
}

void PainterSink::line(const QPointF &a, const QPointF &b, double width, const QColor &color, Cap cap)
{
    p.setPen(QPen(color, width, Qt::SolidLine, cap == Cap::Round ? Qt::RoundCap : Qt::SquareCap, Qt::BevelJoin));
    p.drawLine(a, b);
}

void PainterSink::glowLine(const QPointF *points, int count, Outline outline, const QColor &color, double width)
{
    if (count <= 0)
        return;
    QPainterPath path;
    if (outline == Outline::Closed) {
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        path.closeSubpath();
    } else {
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
    }
    ::glowStroke(p, path, color, width);
}

void PainterSink::glowRing(const QPointF &centre, double radius, const QColor &color, double width)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    ::glowStroke(p, path, color, width);
}

void PainterSink::softDisc(const QPointF &centre, double radius, const QColor &color, const raster::Stop *stops,
                           int count)
{
    QRadialGradient gradient(centre, radius);
    for (int i = 0; i < count; ++i)
        gradient.setColorAt(stops[i].at, drawmath::withAlpha(color, stops[i].alpha));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(centre, radius, radius);
}

void PainterSink::convexGradient(const QPointF *points, int count, const QColor &color, const QPointF &from,
                                 double alpha0, const QPointF &to, double alpha1)
{
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, drawmath::withAlpha(color, alpha0));
    gradient.setColorAt(1, drawmath::withAlpha(color, alpha1));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawPolygon(points, count, Qt::OddEvenFill);
}

void PainterSink::picture(const QImage &image, const QRectF &target)
{
    if (!image.isNull())
        p.drawImage(target, image, QRectF(image.rect()));
}

// ---- RasterSink: the rasteriser's primitives, on the canvas of this drawing.

void RasterSink::addLight()
{
    c.blend = raster::Blend::Plus;
}

void RasterSink::fill(const QColor &color)
{
    raster::fill(c, color);
}

void RasterSink::linearFill(const QPointF &from, const QPointF &to, const double *at, const QColor *colors, int count)
{
    raster::linearFill(c, from, to, at, colors, count);
}

void RasterSink::fillRect(const QRectF &rect, const QColor &color)
{
    raster::rectFill(c, rect, color, 0, color, 0);
}

void RasterSink::gradientRect(const QRectF &rect, const QColor &colorTop, double top, const QColor &colorBottom,
                              double bottom)
{
    raster::rectFill(c, rect, colorTop, top, colorBottom, bottom);
}

void RasterSink::turnedRect(const QPointF &at, double degrees, const QRectF &rect, const QColor &color)
{
    QTransform turn;
    turn.translate(at.x(), at.y());
    turn.rotate(degrees);
    const QPointF corners[] = {turn.map(rect.topLeft()), turn.map(rect.topRight()), turn.map(rect.bottomRight()),
                               turn.map(rect.bottomLeft())};
    raster::convexGradient(c, corners, 4, color, corners[0], 1, corners[0], 1);
}

void RasterSink::line(const QPointF &a, const QPointF &b, double width, const QColor &color, Cap cap)
{
    const QPointF points[2] = {a, b};
    raster::stroke(c, points, 2, false, width, color, cap == Cap::Round ? raster::Cap::Round : raster::Cap::Square);
}

void RasterSink::glowLine(const QPointF *points, int count, Outline outline, const QColor &color, double width)
{
    // A closed outline's repeated first point is the closing segment, which the rasteriser draws itself.
    const bool closed = outline == Outline::Closed;
    raster::glowStroke(c, points, closed ? count - 1 : count, closed, color, width);
}

void RasterSink::glowRing(const QPointF &centre, double radius, const QColor &color, double width)
{
    raster::glowRing(c, centre, radius, color, width);
}

void RasterSink::softDisc(const QPointF &centre, double radius, const QColor &color, const raster::Stop *stops,
                          int count)
{
    raster::softDisc(c, centre, radius, color, stops, count);
}

void RasterSink::convexGradient(const QPointF *points, int count, const QColor &color, const QPointF &from,
                                double alpha0, const QPointF &to, double alpha1)
{
    raster::convexGradient(c, points, count, color, from, alpha0, to, alpha1);
}

void RasterSink::picture(const QImage &image, const QRectF &target)
{
    raster::drawScaled(c, image, target);
}

} // namespace effects
