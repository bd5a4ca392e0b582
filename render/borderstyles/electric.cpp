#include "render/borderstyles/borderkit.h"

namespace borders::kit {

// A jagged arc around the outline whose shape jumps 14 times per unit of time, drawn as glow, body and core.
void electric(QPainter &p, const Args &a)
{
    const QList<QPointF> points = samplePath(a.outline, 1.5 * a.w, 40, 500);
    const int n = int(points.size());
    if (n == 0)
        return;
    const int k = floorWrapped(14 * a.t);
    const int k2 = int(quint32(k) + 99u);
    const double jitter = 2.4 * a.w;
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
    p.setBrush(Qt::NoBrush);
    const struct
    {
        QColor color;
        double width;
    } layers[] = {{withAlpha(a.a, 0.4), 2 * a.w}, {a.a, 0.8 * a.w}, {a.b, 0.25 * a.w}};
    for (const auto &layer : layers) {
        p.setPen(QPen(layer.color, layer.width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawPath(arc);
    }
}

} // namespace borders::kit
