#include "render/borders.h"

namespace borders {

// Zone borders draw nothing until the border renderer lands; the compositor already calls this.
void draw(QPainter &, const QPainterPath &, const Border &, double) {}

} // namespace borders
