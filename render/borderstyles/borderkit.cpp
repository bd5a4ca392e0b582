#include "render/borderstyles/borderkit.h"

namespace borders::kit {

void stroke(QPainter &p, const Args &a, const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    p.setPen(QPen(color, width, Qt::SolidLine, cap, join));
    p.setBrush(Qt::NoBrush);
    p.drawPath(a.outline);
}

} // namespace borders::kit
