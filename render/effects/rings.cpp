#include "render/effects/effectkit.h"

#include <QPainterPath>

namespace effects::kit {

// Circles growing out of the centre and fading as they reach the corners.
void rings(QPainter &p, const Args &a)
{
    const int count = a.density / 12 + 4;
    const double maxRadius = 0.5 * std::hypot(a.w, a.h);
    const QPointF c(a.w / 2, a.h / 2);
    for (int k = 0; k < count; ++k) {
        const double f = frac(double(k) / count + 0.25 * a.t);
        QPainterPath path;
        path.addEllipse(c, maxRadius * f, maxRadius * f);
        glowStroke(p, path, withAlpha(k % 2 == 0 ? a.color : a.color2, 1 - f), (0.02 * f + 0.006) * a.h);
    }
}

void ringsFast(const raster::Canvas &c, const Args &a)
{
    const int count = a.density / 12 + 4;
    const double maxRadius = 0.5 * std::hypot(a.w, a.h);
    const QPointF centre(a.w / 2, a.h / 2);
    for (int k = 0; k < count; ++k) {
        const double f = frac(double(k) / count + 0.25 * a.t);
        raster::glowRing(c, centre, maxRadius * f, withAlpha(k % 2 == 0 ? a.color : a.color2, 1 - f),
                         (0.02 * f + 0.006) * a.h);
    }
}

} // namespace effects::kit
