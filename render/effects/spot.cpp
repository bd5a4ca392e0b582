#include "render/effects/effectkit.h"

#include <QLinearGradient>

namespace effects::kit {

// Cones of light from above the top edge, their feet sweeping along the floor.
void spot(QPainter &p, const Args &a)
{
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setPen(Qt::NoPen);
    const int beams = a.density / 18 + 3;
    for (int i = 0; i < beams; ++i) {
        const double x0 = (i + 0.5) * a.w / beams;
        const QPointF apex(x0, -0.05 * a.h);
        const double foot = x0 + 0.35 * a.w * std::sin((rnd(i, 1) * 0.6 + 0.9) * a.t + 1.7 * i);
        const QColor color = i % 2 == 0 ? a.color : a.color2;
        QLinearGradient gradient(apex, QPointF(foot, a.h));
        gradient.setColorAt(0, withAlpha(color, 0.85));
        gradient.setColorAt(1, withAlpha(color, 0.05));
        p.setBrush(gradient);
        const QPointF triangle[] = {apex, QPointF(foot - 0.07 * a.w, a.h), QPointF(foot + 0.07 * a.w, a.h)};
        p.drawPolygon(triangle, 3, Qt::OddEvenFill);
    }
}

void spotFast(const raster::Canvas &canvas, const Args &a)
{
    raster::Canvas c = canvas;
    c.blend = raster::Blend::Plus;
    const int beams = a.density / 18 + 3;
    for (int i = 0; i < beams; ++i) {
        const double x0 = (i + 0.5) * a.w / beams;
        const QPointF apex(x0, -0.05 * a.h);
        const double foot = x0 + 0.35 * a.w * std::sin((rnd(i, 1) * 0.6 + 0.9) * a.t + 1.7 * i);
        const QPointF triangle[] = {apex, QPointF(foot - 0.07 * a.w, a.h), QPointF(foot + 0.07 * a.w, a.h)};
        raster::convexGradient(c, triangle, 3, i % 2 == 0 ? a.color : a.color2, apex, 0.85, QPointF(foot, a.h), 0.05);
    }
}

} // namespace effects::kit
