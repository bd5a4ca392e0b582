#include "render/effects/effectkit.h"

namespace effects::kit {

// Circles growing out of the centre and fading as they reach the corners.
void rings(Sink &s, const Args &a)
{
    const int count = a.density / 12 + 4;
    const double maxRadius = 0.5 * std::hypot(a.w, a.h);
    const QPointF centre(a.w / 2, a.h / 2);
    for (int k = 0; k < count; ++k) {
        const double f = frac(double(k) / count + 0.25 * a.t);
        s.glowRing(centre, maxRadius * f, withAlpha(k % 2 == 0 ? a.color : a.color2, 1 - f), (0.02 * f + 0.006) * a.h);
    }
}

} // namespace effects::kit
