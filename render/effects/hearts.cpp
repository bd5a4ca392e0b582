#include "render/effects/effectkit.h"

#include <QPainterPath>

namespace effects::kit {

// Hearts rising from below the bottom edge to above the top, so the wrap of each pass is never seen.
void hearts(QPainter &p, const Args &a)
{
    const int count = a.density / 2 + 8;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double s = (rnd(i, 1) * 0.045 + 0.02) * a.h;
        const double x = rnd(i, 2) * a.w + 0.02 * a.w * std::sin(2 * i + a.t);
        const double risen = frac((rnd(i, 4) * 0.1 + 0.05) * a.t + rnd(i, 3));
        const double y = (1 - risen) * (4 * s + a.h) - 2 * s;
        QPainterPath heart(QPointF(x, y + s));
        heart.cubicTo(QPointF(x - 2 * s, y - 0.3 * s), QPointF(x - 0.7 * s, y - 1.6 * s), QPointF(x, y - 0.55 * s));
        heart.cubicTo(QPointF(x + 0.7 * s, y - 1.6 * s), QPointF(x + 2 * s, y - 0.3 * s), QPointF(x, y + s));
        p.fillPath(heart, withAlpha(mixColor(a.color, a.color2, rnd(i, 5)), 0.85));
    }
}

} // namespace effects::kit
