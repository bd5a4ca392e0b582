#include "render/effects.h"

namespace effects {

// Effect layers draw nothing until the effect renderer lands; the compositor already calls this.
void draw(QPainter &, const QString &, const QRectF &, double, const QColor &, const QColor &, int) {}

} // namespace effects
