#include "render/effects/effectkit.h"

#include <QLinearGradient>

namespace effects::kit {

// A slowly turning colour-to-colour-and-back gradient over the whole region.
void gradient(QPainter &p, const Args &a)
{
    const double theta = 0.5 * a.t;
    const double half = 0.5 * std::hypot(a.w, a.h);
    const QPointF c(a.w / 2, a.h / 2);
    const QPointF dir(std::cos(theta), std::sin(theta));
    QLinearGradient g(c - half * dir, c + half * dir);
    g.setColorAt(0, a.color);
    g.setColorAt(0.5, a.color2);
    g.setColorAt(1, a.color);
    p.fillRect(QRectF(0, 0, a.w, a.h), g);
}

void gradientFast(const raster::Canvas &c, const Args &a)
{
    const double theta = 0.5 * a.t;
    const double half = 0.5 * std::hypot(a.w, a.h);
    const QPointF centre(a.w / 2, a.h / 2);
    const QPointF dir(std::cos(theta), std::sin(theta));
    const double at[] = {0, 0.5, 1};
    const QColor colors[] = {a.color, a.color2, a.color};
    raster::linearFill(c, centre - half * dir, centre + half * dir, at, colors, 3);
}

} // namespace effects::kit
