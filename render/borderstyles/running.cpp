#include "render/borderstyles/borderkit.h"

namespace borders::kit {

// Styles that colour the outline segment by segment.

// Two hue cycles around the outline, drifting forward.
void rainbow(Canvas &c, const Args &a)
{
    c.walk([&a](double f) { return hsv(float(frac(2 * f - 0.35 * a.t)), 0.95f, 1.0f); });
}

// Three waves of colorA and colorB around the outline.
void duo(Canvas &c, const Args &a)
{
    c.walk([&a](double f) { return mixColor(a.a, a.b, 0.5 + 0.5 * std::sin(2 * kPi * (3 * f - 0.6 * a.t))); });
}

// Two comets half an outline apart over a faint track: colorB heads, tails turning to colorA and fading.
void comet(Canvas &c, const Args &a)
{
    c.stroke(withAlpha(a.a, 0.18), 2 * a.w);
    c.walk([&a](double f) {
        const double d = frac(2 * (0.35 * a.t - f)) / 0.55;
        if (d > 1)
            return QColor(0, 0, 0, 0);
        return withAlpha(mixColor(a.b, a.a, 2 * d), 1 - d);
    });
}

} // namespace borders::kit
