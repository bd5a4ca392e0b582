/*
 * Samples each line as two summed sines at 91 evenly spaced points, then strokes it as one open
 * glowing outline.
 */
#include "render/effects/effectkit.h"

namespace effects::kit {

// Glowing sine lines across the middle, each drifting at its own pace.
void waves(Sink &s, const Args &a)
{
    s.addLight();
    // Density 30 gives 5 lines; density 0 still gives 3.
    const int count = a.density / 14 + 3;
    QPointF points[91];
    for (int k = 0; k < count; ++k) {
        const double amplitude = (rnd(k, 1) * 0.16 + 0.06) * a.h;
        const double drift = (rnd(k, 2) + 1.2) * a.t;
        // Step 90 lands on x = a.w, the right edge.
        for (int j = 0; j <= 90; ++j)
            points[j] = QPointF(j * a.w / 90, 0.5 * a.h + amplitude * std::sin(0.09 * j + drift + k) +
                                                  0.35 * amplitude * std::sin(0.21 * j - 0.8 * a.t + 2 * k));
        s.glowLine(points, 91, Sink::Outline::Open, withAlpha(mixColor(a.color, a.color2, double(k) / count), 0.85),
                   std::max(0.008 * a.h, 1.0));
    }
}

} // namespace effects::kit
