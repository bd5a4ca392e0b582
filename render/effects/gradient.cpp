#include "render/effects/effectkit.h"

namespace effects::kit {

// A slowly turning colour-to-colour-and-back gradient over the whole region.
void gradient(Sink &s, const Args &a)
{
    const double theta = 0.5 * a.t;
    const double half = 0.5 * std::hypot(a.w, a.h);
    const QPointF centre(a.w / 2, a.h / 2);
    const QPointF dir(std::cos(theta), std::sin(theta));
    const double at[] = {0, 0.5, 1};
    const QColor colors[] = {a.color, a.color2, a.color};
    s.linearFill(centre - half * dir, centre + half * dir, at, colors, 3);
}

} // namespace effects::kit
