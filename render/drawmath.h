#pragma once

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QRgba64>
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

// QColor::fromHsvF(h, s, v) as an RGB colour, to the bit, worked out here: a running border asks for thousands of
// colours a frame, and the toolkit would convert each one again every time it is drawn.
inline QColor hsv(float h, float s, float v)
{
    const int hue = qRound(h * 36000.0f) % 36000; // hundredths of a degree, as the toolkit keeps it
    const float sat = quint16(qRound(s * 65535.0f)) / 65535.0f;
    const float val = quint16(qRound(v * 65535.0f)) / 65535.0f;
    const float sector = hue / 6000.0f;
    const int i = int(sector);
    const float f = sector - i;
    const float p = val * (1.0f - sat);
    float r, g, b;
    if (i & 1) {
        const float q = val * (1.0f - (sat * f));
        r = i == 1 ? q : i == 3 ? p : val;
        g = i == 1 ? val : i == 3 ? q : p;
        b = i == 1 ? p : i == 3 ? val : q;
    } else {
        const float t = val * (1.0f - (sat * (1.0f - f)));
        r = i == 0 ? val : i == 2 ? p : t;
        g = i == 0 ? t : i == 2 ? val : p;
        b = i == 0 ? p : i == 2 ? t : val;
    }
    auto channel = [](float c) { return quint16(qRound(c * 65535.0f)); };
    return QColor(QRgba64::fromRgba64(channel(r), channel(g), channel(b), 65535));
}

// A rectangle of pixels as the pixels whose centres it holds.
inline QRect pixelsOf(const QRectF &r)
{
    auto edge = [](double v) { return int(std::clamp(std::floor(v + 0.5), -1e9, 1e9)); };
    return QRect(QPoint(edge(r.left()), edge(r.top())), QPoint(edge(r.right()) - 1, edge(r.bottom()) - 1));
}

} // namespace drawmath
