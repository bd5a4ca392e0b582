#include "render/borderstyles/borderkit.h"

namespace borders::kit {

// Styles made of whole-outline strokes only.

void solid(Canvas &c, const Args &a)
{
    c.stroke(a.a, 2 * a.w);
}

// A colorB line at the edge, a black gap and a colorA band further in.
void doubleLine(Canvas &c, const Args &a)
{
    c.stroke(a.a, 3.2 * a.w);
    c.stroke(Qt::black, 2.2 * a.w);
    c.stroke(a.b, 1.1 * a.w);
}

// A halo of four widening strokes and a whitened core, breathing together.
void neon(Canvas &c, const Args &a)
{
    const double s = 0.55 + 0.45 * std::sin(3 * a.t);
    const QColor halo = withAlpha(a.a, 0.2 * s + 0.05);
    for (double factor : {3.6, 2.7, 1.8, 0.9})
        c.stroke(halo, factor * a.w);
    c.stroke(mixColor(a.a, QColor(255, 255, 255), 0.5 * s), 0.6 * a.w);
}

// colorA for the first half of every unit of time, colorB for the second.
void blink(Canvas &c, const Args &a)
{
    c.stroke(frac(a.t) < 0.5 ? a.a : a.b, 2 * a.w);
}

// Dashes of colorA marching over a colorB band.
void dash(Canvas &c, const Args &a)
{
    c.stroke(a.b, 2 * a.w);
    QPen pen(a.a, 2 * a.w, Qt::CustomDashLine, Qt::FlatCap, Qt::BevelJoin);
    pen.setDashPattern({2, 1.6});
    // The pattern repeats every 3.6 pen widths; reducing the offset keeps it small on long shows.
    pen.setDashOffset(-std::fmod(4 * a.t, 3.6));
    c.strokeWith(pen);
}

} // namespace borders::kit
