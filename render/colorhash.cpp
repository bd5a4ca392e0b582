/*
 * Stateless arithmetic on the arguments alone, so calls may come from any thread in any order.
 */
#include "render/colorhash.h"

double hash01(int i, int k)
{
    // Unsigned arithmetic wraps by definition; signed overflow would not.
    quint32 s = 1013904223u + 374761393u * quint32(i) + 668265263u * quint32(k);
    s ^= s >> 13;
    s *= 1274126177u;
    s ^= s >> 16;
    return s / 4294967295.0;
}

QColor mixColor(const QColor &a, const QColor &b, double f)
{
    // Negated so that NaN, which fails every comparison, also lands here.
    if (!(f > 0))
        f = 0;
    else if (f > 1)
        f = 1;
    // From 10 to 15 at 0.5: 12.5, cut to 12.
    auto channel = [f](int x, int y) { return int(x + (y - x) * f); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}
