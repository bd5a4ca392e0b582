#pragma once

// Shared vocabulary of the border styles: each style draws into a painter that borders::draw has already clipped to
// the zone and switched to antialiasing. Strokes are centred on the outline, so a pen 2w wide shows a band w wide.

#include "render/borders.h"
#include "render/colorhash.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <optional>

namespace borders::kit {

struct Args
{
    const QPainterPath &outline;
    double w;  // border width, > 0
    double t;  // time × speed, finite
    QColor a;  // colorA
    QColor b;  // colorB
};

using DrawFn = void (*)(QPainter &, const Args &);

inline constexpr double kPi = 3.14159265358979323846;

inline double frac(double x)
{
    return x - std::floor(x);
}

inline double clamp01(double x)
{
    return x > 0 ? (x < 1 ? x : 1) : 0;
}

inline QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(clamp01(a)));
    return c;
}

// floor(x) wrapped into 32 bits (non-finite counts as 0): step counters keep going on long shows without undefined
// conversions.
inline int floorWrapped(double x)
{
    if (!std::isfinite(x))
        return 0;
    return int(quint32(qint64(std::fmod(std::floor(x), 4294967296.0))));
}

// Strokes the outline with a solid pen of the given colour and width; flat cap and round join unless told.
void stroke(QPainter &p, const Args &a, const QColor &color, double width, Qt::PenCapStyle cap = Qt::FlatCap,
            Qt::PenJoinStyle join = Qt::RoundJoin);

// The running walk: points every 0.8 w (60 to 480), one segment from each point to the next, coloured by
// colorAt(f) with f = i / n; segments whose colour has zero alpha are skipped.
template <typename ColorAt>
void runningWalk(QPainter &p, const Args &a, ColorAt colorAt);

// The bulb row: points every 2.2 w (8 to 600), each a circle of radius 0.9 w in colorAt(i); no colour leaves the
// point as it is.
template <typename ColorAt>
void bulbRow(QPainter &p, const Args &a, ColorAt colorAt);

void solid(QPainter &p, const Args &a);
void doubleLine(QPainter &p, const Args &a);
void rainbow(QPainter &p, const Args &a);
void duo(QPainter &p, const Args &a);
void comet(QPainter &p, const Args &a);
void dash(QPainter &p, const Args &a);
void bulbs(QPainter &p, const Args &a);
void chase(QPainter &p, const Args &a);
void neon(QPainter &p, const Args &a);
void electric(QPainter &p, const Args &a);
void sparkle(QPainter &p, const Args &a);
void blink(QPainter &p, const Args &a);

// ---- template bodies

template <typename ColorAt>
void runningWalk(QPainter &p, const Args &a, ColorAt colorAt)
{
    const QList<QPointF> points = samplePath(a.outline, 0.8 * a.w, 60, 480);
    const int n = int(points.size());
    for (int i = 0; i < n; ++i) {
        const QColor color = colorAt(double(i) / n);
        if (color.alpha() == 0)
            continue;
        p.setPen(QPen(color, 2 * a.w, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        p.drawLine(points.at(i), points.at((i + 1) % n));
    }
}

template <typename ColorAt>
void bulbRow(QPainter &p, const Args &a, ColorAt colorAt)
{
    const QList<QPointF> points = samplePath(a.outline, 2.2 * a.w, 8, 600);
    const double r = 0.9 * a.w;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < points.size(); ++i) {
        const std::optional<QColor> color = colorAt(i);
        if (!color)
            continue;
        p.setBrush(*color);
        p.drawEllipse(points.at(i), r, r);
    }
}

} // namespace borders::kit
