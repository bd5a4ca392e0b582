#pragma once

#include <QColor>
#include <QtGlobal>

#include <cmath>

// Small arithmetic shared by the effects, borders and text drawing.
namespace drawmath {

inline constexpr double kPi = 3.14159265358979323846;

inline double frac(double x)
{
    return x - std::floor(x);
}

// Limits to [0, 1]; NaN counts as 0.
inline double clamp01(double x)
{
    return x > 0 ? (x < 1 ? x : 1) : 0;
}

// The colour with its alpha replaced by a (clamped).
inline QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(clamp01(a)));
    return c;
}

// floor(x) wrapped into 32 bits, for step counters that feed hash01: long shows keep stepping without undefined
// conversions, and a non-finite value counts as 0.
inline int floorWrapped(double x)
{
    if (!std::isfinite(x))
        return 0;
    return int(quint32(qint64(std::fmod(std::floor(x), 4294967296.0))));
}

} // namespace drawmath
