#pragma once

// Shared vocabulary of the generated effects: each effect is one function drawing into (0, 0, w, h) through a Sink
// (render/effects/sink.h), whichever back end turns it into pixels.

#include "render/colorhash.h"
#include "render/drawmath.h"
#include "render/effects.h"
#include "render/effects/sink.h"

#include <QColor>
#include <QPainter>

#include <cmath>

namespace effects::kit {

struct Args
{
    double w;
    double h;
    double t;
    QColor color;
    QColor color2;
    int density; // bounded by the entry points, so counts derived from it never overflow
};

using drawmath::clamp01;
using drawmath::floorWrapped;
using drawmath::frac;
using drawmath::kPi;
using drawmath::withAlpha;

// trunc(x) wrapped the same way.
inline int truncWrapped(double x)
{
    if (!std::isfinite(x))
        return 0;
    return int(quint32(qint64(std::fmod(std::trunc(x), 4294967296.0))));
}

// a + b and a * b with 32-bit wrap-around, as hash01 itself computes.
inline int addWrapped(int a, int b)
{
    return int(quint32(a) + quint32(b));
}
inline int mulWrapped(int a, int b)
{
    return int(quint32(a) * quint32(b));
}

// r_k of particle i: its k-th random property.
inline double rnd(int i, int k)
{
    return hash01(i, k);
}

void tunnel3(Sink &s, const Args &a);
void tunnel4(Sink &s, const Args &a);
void tunnelO(Sink &s, const Args &a);
void warp(Sink &s, const Args &a);
void laser(Sink &s, const Args &a);
void spot(Sink &s, const Args &a);
void waves(Sink &s, const Args &a);
void rings(Sink &s, const Args &a);
void bars(Sink &s, const Args &a);
void plasma(Sink &s, const Args &a);
void fire(Sink &s, const Args &a);
void fireworks(Sink &s, const Args &a);
void confetti(Sink &s, const Args &a);
void bokeh(Sink &s, const Args &a);
void gradient(Sink &s, const Args &a);

// Pictures that only QPainter draws (the table gives them no fast drawing): each on the painter of the reference
// drawing, reached through painterOnly.
void disco(QPainter &p, const Args &a);
void snow(QPainter &p, const Args &a);
void hearts(QPainter &p, const Args &a);
void rain(QPainter &p, const Args &a);

template <void (*Draw)(QPainter &, const Args &)> void painterOnly(Sink &s, const Args &a)
{
    if (QPainter *p = s.painter())
        Draw(*p, a);
}

// The part of (0, 0, w, h) that can reach the device through the painter's clip, in the effect's coordinates.
QRectF visibleArea(const QPainter &p, const Args &a);

} // namespace effects::kit
