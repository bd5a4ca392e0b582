#include "render/effects/effectkit.h"

namespace effects::kit {

namespace {

// Streaks flying out of the centre and polygon rings growing towards the viewer; 40 sides stand for a circle.
void tunnel(Sink &s, const Args &a, int sides)
{
    s.fill(Qt::black);
    const double reach = 0.62 * std::hypot(a.w, a.h);
    const QPointF centre(a.w / 2, a.h / 2);
    for (int i = 0; i < a.density; ++i) {
        const double theta = 2 * kPi * rnd(i, 1);
        const double phase = frac((rnd(i, 3) * 0.4 + 0.35) * a.t + rnd(i, 2));
        const QPointF dir(std::cos(theta), std::sin(theta));
        const double rho = phase * phase * reach;
        s.line(centre + rho * dir, centre + (1.25 * rho + 4) * dir, a.h * phase * 0.004 + 1,
               withAlpha(i % 3 == 0 ? a.color : a.color2, phase), Sink::Cap::Square);
    }

    const int rings = a.density / 10 + 5;
    double phi = -kPi / 2 + 0.18 * std::sin(0.5 * a.t);
    if (sides == 4)
        phi += kPi / 4;
    QPointF polygon[41];
    for (int k = 0; k < rings; ++k) {
        const double f = frac(double(k) / rings + 0.22 * a.t);
        const double rho = f * f * reach + 0.02 * a.h;
        // The closing corner is worked out again at a full turn, as the outline has always been drawn.
        for (int j = 0; j <= sides; ++j) {
            const double angle = 2 * kPi * j / sides + phi;
            polygon[j] = centre + rho * QPointF(std::cos(angle), std::sin(angle));
        }
        s.glowLine(polygon, sides + 1, Sink::Outline::Closed, withAlpha(k % 2 == 0 ? a.color : a.color2, f + 0.25),
                   a.h * f * 0.018 + 1);
    }
}

} // namespace

void tunnel3(Sink &s, const Args &a)
{
    tunnel(s, a, 3);
}

void tunnel4(Sink &s, const Args &a)
{
    tunnel(s, a, 4);
}

void tunnelO(Sink &s, const Args &a)
{
    tunnel(s, a, 40);
}

} // namespace effects::kit
