/*
 * Draws the bursts as a function of time alone: nothing is kept between frames, because a slot's
 * cycle number seeds the hashes that give its place, colour and sparks.
 */
#include "render/effects/effectkit.h"

namespace effects::kit {

// Launch slots that each burst once per 1 / 0.45 units of time, every burst at a fresh place: sparks fly out, slow
// down, sag and fade.
void fireworks(Sink &s, const Args &a)
{
    s.addLight();
    const int launches = a.density / 20 + 2;
    for (int k = 0; k < launches; ++k) {
        const double u = hash01(k, 1) + 0.45 * a.t;
        // At t = 10 slot k has u = 4.5 plus its own hash offset. When u passes a whole number,
        // cycle rises by one and phase restarts at 0; burst then moves by 31, so the hashes taken
        // from it give a new place and colour.
        const int cycle = floorWrapped(u);
        const double phase = frac(u);
        const int burst = addWrapped(mulWrapped(31, cycle), k);
        const double x = (hash01(burst, 2) * 0.76 + 0.12) * a.w;
        const double y = (hash01(burst, 3) * 0.5 + 0.12) * a.h;
        const QColor burstColor = hash01(burst, 4) < 0.5 ? a.color : a.color2;
        const double expansion = 1 - std::pow(1 - phase, 3);
        const double fall = 0.12 * phase * phase * a.h;
        const double alpha = clamp01(1 - phase);
        for (int i = 0; i < 70; ++i) {
            const int spark = addWrapped(burst, i);
            const double theta = 2 * kPi * hash01(spark, 5);
            const double reach = (hash01(spark, 6) * 0.24 + 0.08) * a.h * expansion;
            const QPointF dir(std::cos(theta), std::sin(theta));
            const QPointF base(x, y + fall);
            s.line(base + 0.86 * reach * dir, base + reach * dir, 0.006 * a.h,
                   withAlpha(i % 9 == 0 ? QColor(Qt::white) : burstColor, alpha), Sink::Cap::Round);
        }
    }
}

} // namespace effects::kit
