#include "render/effects/effectkit.h"

namespace effects::kit {

// Round flakes drifting down, swaying a little from side to side.
void snow(QPainter &p, const Args &a)
{
    const int flakes = 5 * a.density;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < flakes; ++i) {
        const double x = rnd(i, 1) * a.w + 0.012 * a.w * std::sin(i + a.t);
        const double y = frac((rnd(i, 3) * 0.12 + 0.04) * a.t + rnd(i, 2)) * a.h;
        const double radius = (rnd(i, 4) * 0.006 + 0.002) * a.h;
        p.setBrush(withAlpha(mixColor(a.color, a.color2, rnd(i, 5)), 0.5 + 0.5 * rnd(i, 6)));
        p.drawEllipse(QRectF(x - radius, y - radius, 2 * radius, 2 * radius));
    }
}

} // namespace effects::kit
