#pragma once

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QtGlobal>

#include <algorithm>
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

// The two neighbouring source pixels of sample position v (pixel centres at whole numbers) along a picture side of
// size pixels, and the weight of the second in 256ths; past either edge the edge pixel alone. Without smoothing the
// first pixel alone.
struct Taps
{
    int a;
    int b;
    quint32 f;
};

inline Taps taps(double v, int size, bool smooth = true)
{
    const double fl = std::floor(v);
    Taps t{int(std::clamp(fl, -1.0, double(size))), 0, 0};
    t.b = t.a + 1;
    t.f = smooth ? std::min<quint32>(quint32((v - fl) * 256), 256) : 0;
    if (t.a < 0) {
        t.a = t.b = 0;
        t.f = 0;
    } else if (t.b >= size) {
        t.a = t.b = size - 1;
        t.f = 0;
    }
    return t;
}

// A rectangle of pixels as the pixels whose centres it holds.
inline QRect pixelsOf(const QRectF &r)
{
    auto edge = [](double v) { return int(std::clamp(std::floor(v + 0.5), -1e9, 1e9)); };
    return QRect(QPoint(edge(r.left()), edge(r.top())), QPoint(edge(r.right()) - 1, edge(r.bottom()) - 1));
}

} // namespace drawmath
