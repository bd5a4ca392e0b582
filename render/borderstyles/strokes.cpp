#include "render/borderstyles/borderkit.h"

namespace borders::kit {

// Styles made of whole-outline strokes only.

void solid(QPainter &p, const Args &a)
{
    stroke(p, a, a.a, 2 * a.w);
}

// A colorB line at the edge, a black gap and a colorA band further in.
void doubleLine(QPainter &p, const Args &a)
{
    stroke(p, a, a.a, 3.2 * a.w);
    stroke(p, a, Qt::black, 2.2 * a.w);
    stroke(p, a, a.b, 1.1 * a.w);
}

// A halo of four widening strokes and a whitened core, breathing together.
void neon(QPainter &p, const Args &a)
{
    const double s = 0.55 + 0.45 * std::sin(3 * a.t);
    const QColor halo = withAlpha(a.a, 0.2 * s + 0.05);
    for (double factor : {3.6, 2.7, 1.8, 0.9})
        stroke(p, a, halo, factor * a.w);
    stroke(p, a, mixColor(a.a, QColor(255, 255, 255), 0.5 * s), 0.6 * a.w);
}

// colorA for the first half of every unit of time, colorB for the second.
void blink(QPainter &p, const Args &a)
{
    stroke(p, a, frac(a.t) < 0.5 ? a.a : a.b, 2 * a.w);
}

// Dashes of colorA marching over a colorB band.
void dash(QPainter &p, const Args &a)
{
    stroke(p, a, a.b, 2 * a.w);
    QPen pen(a.a, 2 * a.w, Qt::CustomDashLine, Qt::FlatCap, Qt::BevelJoin);
    pen.setDashPattern({2, 1.6});
    // The pattern repeats every 3.6 pen widths; reducing the offset keeps it small on long shows.
    pen.setDashOffset(-std::fmod(4 * a.t, 3.6));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(a.outline);
}

} // namespace borders::kit
