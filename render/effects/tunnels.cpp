#include "render/effects/effectkit.h"

#include <QPainterPath>
#include <QPen>

namespace effects::kit {

namespace {

// Streaks flying out of the centre and polygon rings growing towards the viewer; 40 sides stand for a circle.
void tunnel(QPainter &p, const Args &a, int sides)
{
    p.fillRect(QRectF(0, 0, a.w, a.h), Qt::black);
    const double d = std::hypot(a.w, a.h);
    const double reach = 0.62 * d;
    const QPointF c(a.w / 2, a.h / 2);

    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < a.density; ++i) {
        const double theta = 2 * kPi * rnd(i, 1);
        const double phase = frac((rnd(i, 3) * 0.4 + 0.35) * a.t + rnd(i, 2));
        const QColor color = withAlpha(i % 3 == 0 ? a.color : a.color2, phase);
        p.setPen(QPen(color, a.h * phase * 0.004 + 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const QPointF dir(std::cos(theta), std::sin(theta));
        const double rho = phase * phase * reach;
        p.drawLine(c + rho * dir, c + (1.25 * rho + 4) * dir);
    }

    const int rings = a.density / 10 + 5;
    double phi = -kPi / 2 + 0.18 * std::sin(0.5 * a.t);
    if (sides == 4)
        phi += kPi / 4;
    for (int k = 0; k < rings; ++k) {
        const double f = frac(double(k) / rings + 0.22 * a.t);
        const double rho = f * f * reach + 0.02 * a.h;
        QPolygonF polygon;
        polygon.reserve(sides + 1);
        for (int j = 0; j <= sides; ++j) {
            const double angle = 2 * kPi * j / sides + phi;
            polygon.append(c + rho * QPointF(std::cos(angle), std::sin(angle)));
        }
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        glowStroke(p, path, withAlpha(k % 2 == 0 ? a.color : a.color2, f + 0.25), a.h * f * 0.018 + 1);
    }
}

} // namespace

void tunnel3(QPainter &p, const Args &a)
{
    tunnel(p, a, 3);
}

void tunnel4(QPainter &p, const Args &a)
{
    tunnel(p, a, 4);
}

void tunnelO(QPainter &p, const Args &a)
{
    tunnel(p, a, 40);
}

namespace {

void tunnelFast(const raster::Canvas &c, const Args &a, int sides)
{
    raster::fill(c, Qt::black);
    const double reach = 0.62 * std::hypot(a.w, a.h);
    const QPointF centre(a.w / 2, a.h / 2);
    for (int i = 0; i < a.density; ++i) {
        const double theta = 2 * kPi * rnd(i, 1);
        const double phase = frac((rnd(i, 3) * 0.4 + 0.35) * a.t + rnd(i, 2));
        const QPointF dir(std::cos(theta), std::sin(theta));
        const double rho = phase * phase * reach;
        const QPointF line[2] = {centre + rho * dir, centre + (1.25 * rho + 4) * dir};
        raster::stroke(c, line, 2, false, a.h * phase * 0.004 + 1, withAlpha(i % 3 == 0 ? a.color : a.color2, phase),
                       raster::Cap::Square);
    }
    const int rings = a.density / 10 + 5;
    double phi = -kPi / 2 + 0.18 * std::sin(0.5 * a.t);
    if (sides == 4)
        phi += kPi / 4;
    QPointF polygon[41];
    for (int k = 0; k < rings; ++k) {
        const double f = frac(double(k) / rings + 0.22 * a.t);
        const double rho = f * f * reach + 0.02 * a.h;
        for (int j = 0; j < sides; ++j) {
            const double angle = 2 * kPi * j / sides + phi;
            polygon[j] = centre + rho * QPointF(std::cos(angle), std::sin(angle));
        }
        raster::glowStroke(c, polygon, sides, true, withAlpha(k % 2 == 0 ? a.color : a.color2, f + 0.25),
                           a.h * f * 0.018 + 1);
    }
}

} // namespace

void tunnel3Fast(const raster::Canvas &c, const Args &a)
{
    tunnelFast(c, a, 3);
}

void tunnel4Fast(const raster::Canvas &c, const Args &a)
{
    tunnelFast(c, a, 4);
}

void tunnelOFast(const raster::Canvas &c, const Args &a)
{
    tunnelFast(c, a, 40);
}

} // namespace effects::kit
