#include "render/effects/effectkit.h"

namespace effects::kit {

// Beams sweeping up from the two bottom corners, added onto what lies below.
void laser(Sink &s, const Args &a)
{
    s.addLight();
    const int beams = a.density / 8 + 4;
    const double length = std::hypot(a.w, a.h);
    for (int b = 0; b < beams; ++b) {
        const bool even = b % 2 == 0;
        const QPointF origin(even ? 0.08 * a.w : 0.92 * a.w, a.h);
        const double angle = (even ? -0.3 * kPi : -0.7 * kPi) + 0.55 * std::sin(0.9 * b + 1.3 * a.t);
        const QPointF line[2] = {origin, origin + length * QPointF(std::cos(angle), std::sin(angle))};
        s.glowLine(line, 2, Sink::Outline::Open, withAlpha(even ? a.color : a.color2, 0.8), std::max(0.006 * a.h, 1.0));
    }
}

} // namespace effects::kit
