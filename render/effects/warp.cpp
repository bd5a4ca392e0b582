#include "render/effects/effectkit.h"

namespace effects::kit {

// Stars streaking out of the centre, each a short line from its tail to its head.
void warp(Sink &s, const Args &a)
{
    s.fill(Qt::black);
    const double reach = 0.6 * std::hypot(a.w, a.h);
    const QPointF centre(a.w / 2, a.h / 2);
    const int stars = 6 * a.density;
    for (int i = 0; i < stars; ++i) {
        const double theta = 2 * kPi * rnd(i, 1);
        const double head = frac((rnd(i, 3) * 0.45 + 0.15) * a.t + rnd(i, 2));
        const double tail = head - 0.07 > 0 ? head - 0.07 : 0;
        const QPointF dir(std::cos(theta), std::sin(theta));
        s.line(centre + tail * tail * reach * dir, centre + head * head * reach * dir, a.h * head * 0.006 + 1,
               withAlpha(mixColor(a.color, a.color2, rnd(i, 4)), 1.4 * head), Sink::Cap::Round);
    }
}

} // namespace effects::kit
