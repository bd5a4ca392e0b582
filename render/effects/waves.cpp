#include "render/effects/effectkit.h"

#include <QPainterPath>

namespace effects::kit {

// Glowing sine lines across the middle, each drifting at its own pace.
void waves(QPainter &p, const Args &a)
{
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    const int count = a.density / 14 + 3;
    for (int k = 0; k < count; ++k) {
        const double amplitude = (rnd(k, 1) * 0.16 + 0.06) * a.h;
        const double drift = (rnd(k, 2) + 1.2) * a.t;
        QPainterPath path;
        for (int j = 0; j <= 90; ++j) {
            const QPointF point(j * a.w / 90, 0.5 * a.h + amplitude * std::sin(0.09 * j + drift + k) +
                                                  0.35 * amplitude * std::sin(0.21 * j - 0.8 * a.t + 2 * k));
            if (j == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        glowStroke(p, path, withAlpha(mixColor(a.color, a.color2, double(k) / count), 0.85),
                   std::max(0.008 * a.h, 1.0));
    }
}

void wavesFast(const raster::Canvas &canvas, const Args &a)
{
    raster::Canvas c = canvas;
    c.blend = raster::Blend::Plus;
    const int count = a.density / 14 + 3;
    QPointF points[91];
    for (int k = 0; k < count; ++k) {
        const double amplitude = (rnd(k, 1) * 0.16 + 0.06) * a.h;
        const double drift = (rnd(k, 2) + 1.2) * a.t;
        for (int j = 0; j <= 90; ++j)
            points[j] = QPointF(j * a.w / 90, 0.5 * a.h + amplitude * std::sin(0.09 * j + drift + k) +
                                                  0.35 * amplitude * std::sin(0.21 * j - 0.8 * a.t + 2 * k));
        raster::glowStroke(c, points, 91, false, withAlpha(mixColor(a.color, a.color2, double(k) / count), 0.85),
                           std::max(0.008 * a.h, 1.0));
    }
}

} // namespace effects::kit
