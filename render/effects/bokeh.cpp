#include "render/effects/effectkit.h"

namespace effects::kit {

// Soft out-of-focus discs of light rising slowly, added onto what lies below.
void bokeh(Sink &s, const Args &a)
{
    s.addLight();
    const raster::Stop stops[] = {{0, 0.55}, {0.8, 0.35}, {1, 0}};
    const int count = a.density / 2 + 8;
    for (int i = 0; i < count; ++i) {
        const double radius = (rnd(i, 1) * 0.09 + 0.025) * a.h;
        const double risen = frac((rnd(i, 4) * 0.05 + 0.02) * a.t + rnd(i, 3));
        const QPointF centre(rnd(i, 2) * a.w + 0.04 * a.w * std::sin(i + 0.4 * a.t),
                             (1 - risen) * (2 * radius + a.h) - radius);
        s.softDisc(centre, radius, mixColor(a.color, a.color2, rnd(i, 5)), stops, 3);
    }
}

} // namespace effects::kit
