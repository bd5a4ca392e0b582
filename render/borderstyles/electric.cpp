#include "render/borderstyles/borderkit.h"

namespace borders::kit {

// A jagged arc around the outline whose shape jumps 14 times per unit of time, drawn as glow, body and core.
void electric(Canvas &c, const Args &a)
{
    const int k = floorWrapped(14 * a.t);
    const int k2 = int(quint32(k) + 99u);
    const double jitter = 2.4 * a.w;
    const auto build = [k, k2, jitter](const QList<QPointF> &points) {
        const int n = int(points.size());
        QPainterPath arc;
        for (int j = 0; j <= n; ++j) {
            const int m = j % n;
            const QPointF q = points.at(m) + jitter * QPointF(hash01(m, k) - 0.5, hash01(m, k2) - 0.5);
            if (j == 0)
                arc.moveTo(q);
            else
                arc.lineTo(q);
        }
        arc.closeSubpath();
        return arc;
    };
    auto pen = [](const QColor &color, double width) {
        return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    };
    c.strokePoints(1.5, 40, 500, k, build,
                   {pen(withAlpha(a.a, 0.4), 2 * a.w), pen(a.a, 0.8 * a.w), pen(a.b, 0.25 * a.w)});
}

} // namespace borders::kit
