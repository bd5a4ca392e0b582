#pragma once

// Shared vocabulary of the generated effects: each effect is one function drawing into (0, 0, w, h) of a painter
// that the effects' drawing has already clipped, translated and switched to antialiasing.

#include "render/colorhash.h"
#include "render/drawmath.h"
#include "render/effects.h"
#include "render/effects/raster.h"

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

using DrawFn = void (*)(QPainter &, const Args &);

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

void tunnel3(QPainter &p, const Args &a);
void tunnel4(QPainter &p, const Args &a);
void tunnelO(QPainter &p, const Args &a);
void warp(QPainter &p, const Args &a);
void laser(QPainter &p, const Args &a);
void spot(QPainter &p, const Args &a);
void waves(QPainter &p, const Args &a);
void rings(QPainter &p, const Args &a);
void bars(QPainter &p, const Args &a);
void disco(QPainter &p, const Args &a);
void plasma(QPainter &p, const Args &a);
void fire(QPainter &p, const Args &a);
void fireworks(QPainter &p, const Args &a);
void confetti(QPainter &p, const Args &a);
void snow(QPainter &p, const Args &a);
void hearts(QPainter &p, const Args &a);
void bokeh(QPainter &p, const Args &a);
void rain(QPainter &p, const Args &a);
void gradient(QPainter &p, const Args &a);

// The same pictures through the effects' rasteriser.
void tunnel3Fast(const raster::Canvas &c, const Args &a);
void tunnel4Fast(const raster::Canvas &c, const Args &a);
void tunnelOFast(const raster::Canvas &c, const Args &a);
void warpFast(const raster::Canvas &c, const Args &a);
void laserFast(const raster::Canvas &c, const Args &a);
void spotFast(const raster::Canvas &c, const Args &a);
void wavesFast(const raster::Canvas &c, const Args &a);
void ringsFast(const raster::Canvas &c, const Args &a);
void plasmaFast(const raster::Canvas &c, const Args &a);
void fireFast(const raster::Canvas &c, const Args &a);
void fireworksFast(const raster::Canvas &c, const Args &a);
void bokehFast(const raster::Canvas &c, const Args &a);
void gradientFast(const raster::Canvas &c, const Args &a);
void barsFast(const raster::Canvas &c, const Args &a);
void confettiFast(const raster::Canvas &c, const Args &a);

// Draws a 128 × 72 field picture over (0, 0, w, h) with the painter's current filtering.
void drawField(QPainter &p, const QImage &field, const Args &a);

// The part of (0, 0, w, h) that can reach the device through the painter's clip, in the effect's coordinates.
QRectF visibleArea(const QPainter &p, const Args &a);

} // namespace effects::kit
