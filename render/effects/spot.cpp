#include "render/effects/effectkit.h"

namespace effects::kit {

// Cones of light from above the top edge, their feet sweeping along the floor.
void spot(Sink &s, const Args &a)
{
    s.addLight();
    const int beams = a.density / 18 + 3;
    for (int i = 0; i < beams; ++i) {
        const double x0 = (i + 0.5) * a.w / beams;
        const QPointF apex(x0, -0.05 * a.h);
        const double foot = x0 + 0.35 * a.w * std::sin((rnd(i, 1) * 0.6 + 0.9) * a.t + 1.7 * i);
        const QPointF triangle[] = {apex, QPointF(foot - 0.07 * a.w, a.h), QPointF(foot + 0.07 * a.w, a.h)};
        s.convexGradient(triangle, 3, i % 2 == 0 ? a.color : a.color2, apex, 0.85, QPointF(foot, a.h), 0.05);
    }
}

} // namespace effects::kit
