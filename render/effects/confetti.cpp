#include "render/effects/effectkit.h"

namespace effects::kit {

// Spinning paper pieces in five colours falling through the region and fluttering in height.
void confetti(Sink &s, const Args &a)
{
    const QColor palette[] = {a.color, a.color2, QColor(0xff, 0xd4, 0x00), QColor(0x00, 0xd8, 0xff), QColor(Qt::white)};
    // A density of zero or less gives no pieces, as the loop then never runs.
    const int pieces = 3 * a.density;
    const double size = 0.018 * a.h;
    for (int i = 0; i < pieces; ++i) {
        const double x = rnd(i, 1) * a.w + 0.015 * a.w * std::sin(2 * a.t + i);
        const double fallen = frac((rnd(i, 3) * 0.18 + 0.09) * a.t + rnd(i, 2));
        // As fallen runs from 0 to 1, y goes from -0.05 to 1.05 heights, so a piece jumps back to
        // the top while outside the region.
        const double y = 1.1 * fallen * a.h - 0.05 * a.h;
        s.turnedRect(QPointF(x, y), 37.0 * i + (rnd(i, 4) - 0.5) * 160 * a.t,
                     QRectF(-size / 2, -size / 4, size, (std::abs(std::sin(3 * a.t + i)) + 0.3) * size / 2),
                     palette[i % 5]);
    }
}

} // namespace effects::kit
